#pragma once
// The texts and choices of the tray popover, from plain values of the model.

#include <optional>
#include <string>
#include <vector>

#include "app/design/FirewallState.hpp"
#include "model/ConnectionRecord.hpp"
#include "model/Date.hpp"
#include "model/ObservedState.hpp"
#include "model/Settings.hpp"

namespace velmora {

struct PopoverValue {
    std::string text;
    bool warns = false;
    friend bool operator==(const PopoverValue&, const PopoverValue&) = default;
};

PopoverValue popoverVPNValue(VPNLinkState state);
// "Off", "Blocking" or "Armed"; the glass tile warns when off or holding.
PopoverValue popoverKillSwitchValue(KillSwitchMode effectiveKillSwitch, bool holding);

std::string popoverGlassTitle(FirewallState state);
std::string popoverSignalWord(FirewallState state);
// "12 open · 3 blocked today".
std::string popoverCountsText(std::int64_t open, std::int64_t blockedToday);
// "Office Wi-Fi · Work profile"; the network without a name is "This network".
std::string popoverProfileText(const std::optional<std::string>& networkName,
                               const std::string& profileName);
std::string popoverNetworkValue(const std::optional<std::string>& networkName,
                                const std::string& profileName);
// "4 out · 2 in".
std::string popoverOpenValue(std::int64_t outbound, std::int64_t inbound);

enum class PopoverAlert { none, paused, killSwitch };
PopoverAlert popoverAlert(const std::optional<Date>& rulesPausedUntil, bool killSwitchHolding,
                          Date now);
// "Get it" while the VPN client was not found, "Open" once it was.
std::string popoverKillSwitchAction(bool vpnAppFound);

// The newest four of the blocked records (already newest first).
std::vector<ConnectionRecord> popoverRecentlyBlocked(const std::vector<ConnectionRecord>& blocked);

// "→ example.com".
std::string popoverDestinationText(const ConnectionRecord& record);

}  // namespace velmora
