/*
 * Builds the signal overview's texts from the app state, the firewall state and single records,
 * without keeping anything between calls. signalStatusRows collects the rows in display order,
 * leaving the ones with several cases to private helpers that choose value and tone together. The
 * rate line and the log row are independent of it and take only their own data.
 */
#include "app/screens/activity/SignalOverviewTexts.hpp"

#include "app/core/DerivedViews.hpp"
#include "app/core/ModelLabels.hpp"
#include "app/design/Formatters.hpp"
#include "app/screens/activity/ReviewList.hpp"

namespace velmora {
namespace {

SignalStatusRow firewallRow(FirewallState state) {
    std::string value;
    switch (state) {
        case FirewallState::active:
        case FirewallState::attention: value = "On"; break;
        case FirewallState::lockdown: value = "Lockdown on"; break;
        case FirewallState::paused: value = "Rules paused"; break;
        case FirewallState::off: value = "Firewall off"; break;
        case FirewallState::notRunning: value = "Not running"; break;
    }
    // Attention also reads "On", so the tone alone tells it from active: only active is secure,
    // and the other states get the warning tone.
    return {"Firewall", value, state == FirewallState::active ? Tone::secure : Tone::warning};
}

std::string newAppModeText(NewAppMode mode) {
    switch (mode) {
        case NewAppMode::allowAndNotify: return "Allow and tell me";
        case NewAppMode::ask: return "Ask me";
        case NewAppMode::block: return "Block until I allow";
    }
    // A value outside the cases above reads like ask.
    return "Ask me";
}

SignalStatusRow vpnRow(const VPNStatus& vpn) {
    switch (vpn.state) {
        case VPNLinkState::connected:
            // The interface is optional: with one named "utun3" the value is "Connected · utun3",
            // without it plain "Connected".
            return {"VelmoraVPN", vpn.interface ? "Connected · " + *vpn.interface : "Connected",
                    Tone::secure};
        case VPNLinkState::connecting: return {"VelmoraVPN", "Connecting", Tone::warning};
        case VPNLinkState::disconnected: return {"VelmoraVPN", "Not connected", Tone::warning};
        case VPNLinkState::otherVPN: return {"VelmoraVPN", "Other VPN", Tone::warning};
    }
    return {"VelmoraVPN", "Not connected", Tone::warning};
}

SignalStatusRow killSwitchRow(KillSwitchMode mode, bool holding) {
    // Off is decided first, so holding matters only for a mode that is on.
    if (mode == KillSwitchMode::off) return {"Kill switch", "Off", Tone::warning};
    if (holding) return {"Kill switch", "Blocking", Tone::warning};
    return {"Kill switch",
            mode == KillSwitchMode::strict ? "Armed · Strict" : "Armed · VPN only", Tone::secure};
}

std::string networkValue(const AppState& state) {
    // The profile is looked up by the network's ID; when the policy lacks it, the row says so and
    // the network's name is not shown either.
    auto profile = state.policy.profile(state.network.profileID);
    if (!profile) return "No profile";
    return profile->name + " · " + state.network.networkName.value_or("");
}

std::string rateText(const std::vector<double>& series) {
    // back() is undefined on an empty vector, so a series without samples is shown as a rate of
    // zero.
    const VLNumberAndUnit rate = formatRate(series.empty() ? 0.0 : series.back());
    return rate.value + " " + rate.unit;
}

}  // namespace

std::vector<SignalStatusRow> signalStatusRows(const AppState& state, FirewallState firewall) {
    // Needed only for the tone of the last row; the number shown there comes from reviewList.
    const std::size_t changed = changedApps(state).size();
    std::vector<SignalStatusRow> rows;
    rows.push_back(firewallRow(firewall));
    rows.push_back({"New apps", newAppModeText(effectiveNewAppMode(state)), std::nullopt});
    rows.push_back(vpnRow(state.vpn));
    rows.push_back(killSwitchRow(effectiveKillSwitch(state), killSwitchHolding(state)));
    rows.push_back({"Outbound",
                    std::to_string(activeOutboundCount(state)) + " open · " +
                        std::to_string(activeDestinationCount(state)) + " dest.",
                    std::nullopt});
    rows.push_back({"Inbound", std::to_string(activeInboundCount(state)) + " open", std::nullopt});
    rows.push_back({"Blocked today", formatCount(state.counters.blockedToday), std::nullopt});
    rows.push_back({"Rules", std::to_string(state.policy.rules.size()), std::nullopt});
    rows.push_back({"Network", networkValue(state), std::nullopt});
    if (state.dns.filtering) {
        rows.push_back({"DNS filter",
                        "On · " + formatCount(state.counters.dnsBlockedToday) + " blocked",
                        Tone::secure});
    } else {
        rows.push_back({"DNS filter", "Off", std::nullopt});
    }
    // With 2 changed apps and 3 others to review this reads "5" in the warning tone; with no
    // changed app and 3 others it reads "3" in the plain colour.
    rows.push_back({"To review", std::to_string(reviewList(state).count),
                    changed > 0 ? std::optional<Tone>(Tone::warning) : std::nullopt});
    return rows;
}

std::string signalRateText(const std::vector<double>& down, const std::vector<double>& up) {
    return rateText(down) + " ↓  " + rateText(up) + " ↑";
}

DecisionLogRow decisionLogRow(const ConnectionRecord& record) {
    DecisionLogRow row;
    row.time = formatTimeOfDay(record.startedAt);
    // A pending record gets its own mark and tone but is not flagged as blocked below.
    switch (record.verdict) {
        case Verdict::allowed: row.mark = "✓"; row.markTone = Tone::secure; break;
        case Verdict::blocked: row.mark = "✕"; row.markTone = Tone::danger; break;
        case Verdict::pending: row.mark = "…"; row.markTone = Tone::warning; break;
    }
    // The app stays on the left and the arrow turns: an inbound record reads "Firefox ←
    // example.com", an outbound one "Firefox → example.com".
    row.description = record.appName +
                      (record.direction == FlowDirection::inbound ? " ← " : " → ") +
                      displayDestination(record);
    // A record without a remote port ends at the destination, with no colon.
    if (record.remotePort) row.description += ":" + std::to_string(*record.remotePort);
    row.blocked = record.verdict == Verdict::blocked;
    return row;
}

}  // namespace velmora
