/*
 * Turns plain model values into the words, warning flags and short lists of the popover. Each
 * function works from its arguments alone and keeps nothing between calls, so they can be called
 * in any order. The current time is passed in as well, which makes a result depend only on the
 * input.
 */
#include "app/shell/PopoverPresenter.hpp"

#include "app/core/ModelLabels.hpp"
#include "app/design/Formatters.hpp"
#include "app/shell/ShellNavigation.hpp"

namespace velmora {

namespace {
constexpr std::size_t kRecentlyBlockedShown = 4;
}

PopoverValue popoverVPNValue(VPNLinkState state) {
    switch (state) {
        case VPNLinkState::connected: return {"Connected", false};
        case VPNLinkState::connecting: return {"Connecting", true};
        case VPNLinkState::disconnected: return {"Off", true};
        case VPNLinkState::otherVPN: return {"Other VPN", true};
    }
    // Reached only by a value that no case names; the result is an empty text without a warning.
    return {};
}

PopoverValue popoverKillSwitchValue(KillSwitchMode effectiveKillSwitch, bool holding) {
    // The mode is tested before holding, so a switch that is off reads "Off" even if holding is
    // true.
    if (effectiveKillSwitch == KillSwitchMode::off) return {"Off", true};
    if (holding) return {"Blocking", true};
    return {"Armed", false};
}

std::string popoverGlassTitle(FirewallState state) {
    // The same words as the sidebar's card and the tray.
    return firewallStateLabel(state);
}

std::string popoverSignalWord(FirewallState state) {
    switch (state) {
        case FirewallState::active: return "Guarded.";
        case FirewallState::attention: return "Attention.";
        case FirewallState::lockdown: return "Locked.";
        case FirewallState::paused: return "Paused.";
        case FirewallState::off: return "Unfiltered.";
        case FirewallState::notRunning: return "Stopped.";
    }
    return {};
}

std::string popoverCountsText(std::int64_t open, std::int64_t blockedToday) {
    return std::to_string(open) + " open · " + std::to_string(blockedToday) + " blocked today";
}

std::string popoverProfileText(const std::optional<std::string>& networkName,
                               const std::string& profileName) {
    // Only a missing name is replaced: no name and "Home" give "This network · Home profile",
    // while an empty name stays empty.
    return networkName.value_or("This network") + " · " + profileName + " profile";
}

std::string popoverNetworkValue(const std::optional<std::string>& networkName,
                                const std::string& profileName) {
    return networkName.value_or("This network") + " · " + profileName;
}

std::string popoverOpenValue(std::int64_t outbound, std::int64_t inbound) {
    return std::to_string(outbound) + " out · " + std::to_string(inbound) + " in";
}

PopoverAlert popoverAlert(const std::optional<Date>& rulesPausedUntil, bool killSwitchHolding,
                          Date now) {
    // A pause outranks the kill switch when both apply. The comparison is strict, so a pause that
    // ends exactly at now no longer counts.
    if (rulesPausedUntil && *rulesPausedUntil > now) return PopoverAlert::paused;
    if (killSwitchHolding) return PopoverAlert::killSwitch;
    return PopoverAlert::none;
}

std::string popoverKillSwitchAction(bool vpnAppFound) { return vpnAppFound ? "Open" : "Get it"; }

std::vector<ConnectionRecord> popoverRecentlyBlocked(const std::vector<ConnectionRecord>& blocked) {
    // The size test keeps the iterator inside the vector: six records give the first four, while
    // two give both, where begin() + 4 would run past the end.
    auto end = blocked.size() > kRecentlyBlockedShown ? blocked.begin() + kRecentlyBlockedShown
                                                      : blocked.end();
    // The records are copied, so the result does not depend on the caller's list afterwards.
    return {blocked.begin(), end};
}

std::string popoverDestinationText(const ConnectionRecord& record) {
    return "→ " + displayDestination(record);
}

}  // namespace velmora
