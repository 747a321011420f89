#pragma once
// Everything the screens, the popover, the shell and the tray read off the app model that is
// computed from its state: the sorted and filtered lists, the settings that apply on the
// current network, the attention messages, the overall firewall state and its one-sentence
// explanation. Pure functions, recomputed on every read; the time is passed in.

#include <cstddef>
#include <string>
#include <vector>

#include "app/core/AppState.hpp"
#include "app/design/FirewallState.hpp"
#include "filter/engine/UntilText.hpp"
#include "model/Settings.hpp"

namespace velmora {

// Newest lastActivity first.
std::vector<ConnectionRecord> sortedConnections(const AppState& state);
// Open and not blocked, in no particular order.
std::vector<ConnectionRecord> activeConnections(const AppState& state);
std::size_t activeOutboundCount(const AppState& state);
std::size_t activeInboundCount(const AppState& state);
// Distinct displayDestination texts among the active records.
std::size_t activeDestinationCount(const AppState& state);
// Most recent lastSeen first.
std::vector<AppProfile> appsNeedingReview(const AppState& state);
std::vector<AppProfile> changedApps(const AppState& state);
// Blocked records, open or closed, newest startedAt first.
std::vector<ConnectionRecord> blockedConnections(const AppState& state);

// The current network's profile override when it sets one, else the global setting. The
// profile is the one the service reports for the network, whether profiles are switched on
// or not.
KillSwitchMode effectiveKillSwitch(const AppState& state);
NewAppMode effectiveNewAppMode(const AppState& state);
// DNS filtering switched on, or switched on by any profile while profiles are enabled.
bool dnsFilteringWanted(const Policy& policy);
// The kill switch applies, the VPN is not connected, and the service is connected.
bool killSwitchHolding(const AppState& state);

std::vector<std::string> attentionMessages(const AppState& state);
FirewallState firewallState(const AppState& state, Date now);

// What the headline needs besides the state: the clock and time zone that word a pause's end,
// and the folder the app must be installed to.
struct HeadlineContext {
    Date now{};
    const LocalCalendar* calendar = &LocalCalendar::system();
    std::string installPrefix = "/usr";
};
std::string statusHeadline(const AppState& state, const HeadlineContext& context);

}  // namespace velmora
