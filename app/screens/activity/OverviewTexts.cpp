/*
 * Derives the glass overview's texts from the app state and a firewall state handed in, holding
 * nothing between calls. Small helpers pick the VPN and kill switch chips, and overviewCanTurnOn
 * decides which label the orb carries. Counts pass through formatCount before they are joined into
 * a line or a tile.
 */
#include "app/screens/activity/OverviewTexts.hpp"

#include "app/core/DerivedViews.hpp"
#include "app/design/Formatters.hpp"

namespace velmora {
namespace {

OverviewChip vpnChip(VPNLinkState state) {
    switch (state) {
        case VPNLinkState::connected: return {"VelmoraVPN connected", Tone::secure};
        case VPNLinkState::connecting: return {"VelmoraVPN connecting", Tone::warning};
        case VPNLinkState::disconnected: return {"VelmoraVPN off", Tone::warning};
        case VPNLinkState::otherVPN: return {"Another VPN active", Tone::warning};
    }
    // Reached only by a value outside the cases above, which then reads like a disconnected link.
    return {"VelmoraVPN off", Tone::warning};
}

OverviewChip killSwitchChip(KillSwitchMode mode, bool holding) {
    // The mode is tested before holding, so a switch that is off never reads as blocking.
    if (mode == KillSwitchMode::off) return {"Kill switch off", Tone::warning};
    if (holding) return {"Kill switch blocking", Tone::warning};
    return {"Kill switch armed", Tone::info};
}

// Attention, lockdown and paused count as on. Off and notRunning share the "Firewall off" chip,
// yet overviewCanTurnOn accepts only the first of them.
bool firewallOn(FirewallState state) {
    return state != FirewallState::off && state != FirewallState::notRunning;
}

}  // namespace

std::string overviewStateTitle(FirewallState state) {
    return std::string(accessibilityText(state));
}

bool overviewCanTurnOn(FirewallState state) { return state == FirewallState::off; }

std::string overviewOrbLabel(FirewallState state) {
    return overviewCanTurnOn(state) ? "Turn on the firewall" : overviewStateTitle(state);
}

std::string overviewDetailLine(const AppState& state) {
    const auto open = static_cast<std::int64_t>(activeConnections(state).size());
    std::string line = formatCount(open) + " open · " + formatCount(state.counters.blockedToday) +
                       " blocked today";
    // The profile part is left out when the policy has no profile under the network's ID.
    if (auto profile = state.policy.profile(state.network.profileID)) {
        line += " · " + profile->name + " profile";
    }
    if (state.dns.filtering) line += " · DNS filtering on";
    return line;
}

std::vector<OverviewChip> overviewChips(const AppState& state, FirewallState firewall) {
    return {
        firewallOn(firewall) ? OverviewChip{"Firewall on", Tone::secure}
                             : OverviewChip{"Firewall off", Tone::warning},
        vpnChip(state.vpn.state),
        killSwitchChip(effectiveKillSwitch(state), killSwitchHolding(state)),
    };
}

std::vector<OverviewTile> overviewTiles(const AppState& state) {
    const auto outbound = static_cast<std::int64_t>(activeOutboundCount(state));
    const auto inbound = static_cast<std::int64_t>(activeInboundCount(state));
    const auto destinations = static_cast<std::int64_t>(activeDestinationCount(state));
    // The first two tiles count what is open now, while the third is a day's counter without a
    // unit. With 5 outbound connections to 3 destinations, the first reads "5", "open", "to 3
    // destinations".
    return {
        {"Outbound now", formatCount(outbound), "open",
         "to " + formatCount(destinations) + " destinations", AppSection::connections},
        {"Inbound now", formatCount(inbound), "open",
         inbound > 0 ? "Other devices connecting in" : "Nothing is connecting in",
         AppSection::connections},
        {"Blocked today", formatCount(state.counters.blockedToday), std::nullopt,
         formatCount(state.counters.allowedToday) + " allowed", AppSection::history},
    };
}

std::string destinationsEmptyText(bool connected) {
    return connected ? "No connections in the last five minutes."
                     : "Live connections appear here once the firewall is running.";
}

}  // namespace velmora
