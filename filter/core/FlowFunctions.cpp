/*
 * Turns what the platform reports about a socket flow into the facts the engine decides on, and
 * holds small stateless helpers used around that decision. endpointFacts takes the reported host
 * name first, then the remote endpoint, whose text is either an address or a fallback name, and
 * derives the scope last because it depends on both. Only countDecision changes an argument, the
 * profile passed to it, and it takes no lock itself.
 */
#include "filter/core/FlowFunctions.hpp"

#include <charconv>

#include "filter/engine/HostNames.hpp"
#include "filter/engine/IPAddress.hpp"
#include "model/Vendor.hpp"

namespace velmora {

namespace {

// A port text read as a whole number; only values above 0 are ports.
std::optional<std::int64_t> portOf(const std::optional<HostEndpoint>& endpoint) {
    if (!endpoint) return std::nullopt;
    const std::string& text = endpoint->port;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits of a positive number that fits: "443" gives 443, while "", "0"
    // and "80x" (reading stops at the x) give nothing.
    if (error != std::errc{} || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// The view points into the token, so it must not outlive it or be kept while the token changes.
std::string_view auditTokenBytes(const std::optional<Bytes>& token) {
    if (!token || token->empty()) return {};
    return {reinterpret_cast<const char*>(token->data()), token->size()};
}

FlowFacts endpointFacts(const FilterFlow& flow, const AppIdentity& identity) {
    FlowFacts facts;
    facts.identity = identity;
    if (flow.remoteHostname) {
        std::string host = normalizeHost(*flow.remoteHostname);
        if (!host.empty()) facts.remoteHost = std::move(host);
    }
    std::optional<IPAddress> remote;
    if (flow.remoteEndpoint) {
        const std::string& hostname = flow.remoteEndpoint->hostname;
        remote = IPAddress::parse(hostname);
        if (remote) {
            // A zone suffix is cut from the stored text, so "fe80::1%en0" would be kept as
            // "fe80::1". Without a '%', find gives npos and substr keeps everything.
            facts.remoteAddress = hostname.substr(0, hostname.find('%'));
            facts.remoteIP = remote;
        } else if (!facts.remoteHost) {
            // The endpoint's name is only a fallback; a usable name reported by the flow wins.
            std::string host = normalizeHost(hostname);
            if (!host.empty()) facts.remoteHost = std::move(host);
        }
    }
    facts.remotePort = portOf(flow.remoteEndpoint);
    facts.localPort = portOf(flow.localEndpoint);
    facts.proto = flow.socketProtocol == kSocketProtocolTCP   ? FlowProtocol::tcp
                  : flow.socketProtocol == kSocketProtocolUDP ? FlowProtocol::udp
                                                                        : FlowProtocol::other;
    facts.direction = flow.direction == FlowSocketDirection::inbound
                          ? FlowDirection::inbound
                          : FlowDirection::outbound;
    // The order matters: an address decides first, "localhost" counts only without an address, and
    // a host name then lifts a scope still unknown to internet. With neither address nor name it
    // stays unknown.
    facts.scope = remote ? remote->scope() : NetScope::unknown;
    if (!remote && facts.remoteHost == "localhost") facts.scope = NetScope::loopback;
    if (facts.remoteHost && facts.scope == NetScope::unknown) facts.scope = NetScope::internet;
    return facts;
}

void countDecision(const Decision& decision, AppProfile& profile) {
    profile.connections += 1;
    if (decision.action == RuleAction::block) profile.blocked += 1;
    // A profile already reviewed is not flagged again; the connection is counted either way.
    if (decision.markForReview && decision.stage == DecisionStage::newApp && !profile.reviewed &&
        !profile.needsReview) {
        profile.needsReview = true;
    }
}

bool isExtensionPath(std::string_view path) {
    // The slash in the searches makes the suffix end a path component: "/X.appex/Contents/X"
    // matches, "/X.appexold/X" does not.
    return path.ends_with(".systemextension") || path.ends_with(".appex") ||
           path.find(".systemextension/") != std::string_view::npos ||
           path.find(".appex/") != std::string_view::npos;
}

std::string componentName(const AppIdentity& identity) {
    std::string s = identity.signingID.value_or("");
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The specific names are tested before the general ones, so an identifier holding both "xray"
    // and "tunnel" gives the VLESS name.
    if (s.find("xray") != std::string::npos) return "VLESS tunnel";
    if (s.find("amnezia") != std::string::npos) return "AmneziaWG tunnel";
    if (s.find("tunnel") != std::string::npos || s.find("extension") != std::string::npos ||
        isExtensionPath(identity.path)) {
        return "WireGuard tunnel";
    }
    return identity.displayName;
}

bool isMakerComponent(const AppIdentity& identity) {
    return identity.teamID == kTeamIdentifier &&
           (identity.signer == SignerKind::appStore ||
            identity.signer == SignerKind::developerID) &&
           identity.signingID && !identity.signingID->starts_with("net.velmoravpn.firewall");
}

bool blocksOnAnswer(const std::optional<PromptDecision>& decision, RuleAction fallback) {
    // A given answer settles it alone; the fallback counts only when there is none.
    if (decision) return decision->action == RuleAction::block;
    return fallback == RuleAction::block;
}

std::string blocklistLabel(std::string_view listID) {
    if (listID == "ads_trackers") return "Ads and trackers";
    if (listID == "malware_phishing") return "Malware and phishing";
    if (listID == "telemetry") return "Telemetry";
    return std::string(listID);
}

}  // namespace velmora
