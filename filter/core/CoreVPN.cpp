// VPN state evaluation from the interfaces, the maker's component flows and the app's hint.
// The hint the app relays is evidence only: without a tunnel holding the route it never makes
// the state connected.

#include <algorithm>

#include "filter/core/FirewallCore.hpp"
#include "filter/engine/TunnelInterfaces.hpp"
#include "platform/base/Logger.hpp"

namespace velmora {

namespace {

// Works out the VPN status afresh from the interfaces, the open component flows, the time of the
// last transport and the app's hint. The result is built beside the current status and replaces it
// only when the two differ. That replacement also sets vpnDirty, which makes the next delta go
// out.
constexpr double kTransportWindow = 180.0;
constexpr double kHintWindow = 1800.0;
constexpr std::string_view kServiceWord = "velmoravpn";

// Spaces are dropped and ASCII letters lowered before the search, so "Velmora VPN 2" folds to
// "velmoravpn2" and matches.
bool namesMakersVPN(const std::optional<std::string>& serviceName) {
    std::string folded;
    for (char c : serviceName.value_or("")) {
        if (c == ' ') continue;
        folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return folded.find(kServiceWord) != std::string::npos;
}

}  // namespace

// Lock held.
void FirewallCore::evaluateVPN() {
    const Date moment = now();
    const bool tunnel = iface.primaryInterface && isTunnelInterfaceName(*iface.primaryInterface);
    const bool named = namesMakersVPN(iface.serviceName);
    const bool openFlows = !velmoraFlows.empty();
    const bool recentTransport =
        lastVelmoraTransport && moment - *lastVelmoraTransport < kTransportWindow;
    // An expired hint counts as none at all: at 1799 seconds it is still used, at 1800 its state,
    // protocol and server are all ignored.
    const VPNBridgeHint* hint = bridge && moment - bridge->at < kHintWindow ? &*bridge : nullptr;
    const bool hintConnected = hint && hint->state == "connected";

    VPNStatus next;
    if (tunnel) {
        next.evidence.push_back("Tunnel interface " + *iface.primaryInterface +
                                " is the primary route");
    }
    if (named) {
        next.evidence.push_back("Network service is named \u201C" + *iface.serviceName + "\u201D");
    }
    if (openFlows) next.evidence.push_back("A VelmoraVPN tunnel extension has an open connection");
    if (hintConnected) next.evidence.push_back("The VelmoraVPN app reported Connected");

    // The order matters: a tunnel with no supporting sign is another VPN, and connecting is
    // considered only without a tunnel. A hint of "connected" with no tunnel and no open flows
    // therefore ends as disconnected.
    if (tunnel && (named || recentTransport || hintConnected || openFlows)) {
        next.state = VPNLinkState::connected;
    } else if (tunnel) {
        next.state = VPNLinkState::otherVPN;
    } else if (openFlows || (hint && hint->state == "connecting")) {
        next.state = VPNLinkState::connecting;
    } else {
        next.state = VPNLinkState::disconnected;
    }

    if (tunnel) next.interface = iface.primaryInterface;
    const auto tunnelAddresses = VPNMonitor::tunnelInterfaceAddresses(iface);
    if (!tunnelAddresses.empty()) next.tunnelAddress = tunnelAddresses.front();
    next.serviceName = iface.serviceName;
    // Kept while the state stays the same; a new time on each call would make the comparison below
    // fail every time.
    next.since = next.state == vpn.state ? vpn.since : std::optional<Date>(moment);
    if (hint) {
        next.protocolHint = hint->proto;
        next.serverHint = hint->server;
    }

    if (next == vpn) return;
    // New evidence or a new address alone is published without a log line. The old state is read
    // here, before the move below overwrites it.
    if (next.state != vpn.state) {
        extensionLogger().info("VPN state %{public}s \u2192 %{public}s", toString(vpn.state),
                               toString(next.state));
    }
    vpn = std::move(next);
    vpnDirty = true;
}

}  // namespace velmora
