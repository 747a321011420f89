#pragma once
// The texts of the main window's navigation (the glass sidebar, the signal top bar, the Go and
// Firewall menus) and of the tray icon. Pure functions of plain values.

#include <optional>
#include <string>
#include <vector>

#include "app/core/AppSection.hpp"
#include "app/design/FirewallState.hpp"
#include "app/design/Tone.hpp"
#include "app/design/VLIcon.hpp"
#include "model/Date.hpp"
#include "model/ObservedState.hpp"

namespace velmora {

// The title shared by the sidebar row and the Go menu item.
std::string sectionTitle(AppSection section);
VLIcon sectionIcon(AppSection section);
// "Overview (Ctrl+1)".
std::string sectionTooltip(AppSection section);
// The signal top bar's tab: "OVERVIEW", "LIVE", …
std::string sectionTabLabel(AppSection section);

// The state label of the sidebar's card and the tray icon: "Protected", "Needs attention", …
std::string firewallStateLabel(FirewallState state);

// Changed apps first, then the other apps needing review, at most five.
struct ReviewRow {
    std::string appKey;
    std::string name;
    std::string path;
    std::string bundlePath;
    bool changed = false;  // tagged "CHANGED", else "NEW"
    friend bool operator==(const ReviewRow&, const ReviewRow&) = default;
};
// Both lists most recently seen first, as the model keeps them.
std::vector<ReviewRow> sidebarReviewList(const std::vector<AppProfile>& changedApps,
                                         const std::vector<AppProfile>& appsNeedingReview);

// The sidebar card's VPN line.
std::string sidebarVPNText(VPNLinkState state, bool vpnAppFound);
// "Home profile · DNS filter on"; nothing when the network has no profile.
std::optional<std::string> sidebarProfileText(const std::optional<std::string>& profileName,
                                              bool dnsFiltering);

// The signal top bar's chip: "GUARDED · VPN ON".
struct StateChip {
    std::string text;
    Tone tone = Tone::secure;
    friend bool operator==(const StateChip&, const StateChip&) = default;
};
StateChip topBarChip(FirewallState state, VPNLinkState vpn);

// App rules count as paused only while the end lies ahead.
bool appRulesPaused(const std::optional<Date>& rulesPausedUntil, Date now);
// The Firewall menu's two changing items.
std::string lockdownMenuTitle(bool lockdown);
std::string pauseMenuTitle(bool paused);

// The tray icon: the image's name and what a screen reader says.
struct TrayIconLook {
    std::string image;  // "TrayConnected", "TrayDisconnected" or "TrayError"
    std::string accessibleName;
    friend bool operator==(const TrayIconLook&, const TrayIconLook&) = default;
};
TrayIconLook trayIconLook(FirewallState state);

}  // namespace velmora
