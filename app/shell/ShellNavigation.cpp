/*
 * Holds the titles, icons and labels of the sections, and the words and row choices for the
 * sidebar, top bar, menus and tray. Section functions all go through look, which indexes one
 * constant table. State functions map an enum value to text, and firewallStateLabel is also the
 * source of the tray's tooltip, so a change of wording there shows in more than one place. No
 * function keeps state.
 */
#include "app/shell/ShellNavigation.hpp"

#include <array>
#include <unordered_set>

namespace velmora {

namespace {

// Plain pointers to literals allow a constexpr table; the functions below turn them into strings.
struct SectionLook {
    const char* title;
    VLIcon icon;
    const char* tab;
};

// The rows must follow the order of AppSection, because the enum's value is the index. A new
// section needs its row at the same position and a larger array size; a size without its row would
// leave null text pointers.
constexpr std::array<SectionLook, 9> kSections{{
    {"Overview", VLIcon::overview, "OVERVIEW"},
    {"Live connections", VLIcon::connections, "LIVE"},
    {"Apps", VLIcon::apps, "APPS"},
    {"Rules", VLIcon::rules, "RULES"},
    {"DNS filtering", VLIcon::globe, "DNS"},
    {"Networks", VLIcon::lan, "NETWORKS"},
    {"History", VLIcon::history, "HISTORY"},
    {"VelmoraVPN", VLIcon::vpn, "VPN"},
    {"Settings", VLIcon::settings, "SETTINGS"},
}};

// There is no range check, so the section's value must be below 9.
const SectionLook& look(AppSection section) { return kSections[static_cast<std::size_t>(section)]; }

// One limit for both groups together, not for each.
constexpr std::size_t kReviewRowsShown = 5;

ReviewRow reviewRow(const AppProfile& app, bool changed) {
    // An app without a bundle path gets an empty string here.
    return {app.identity.key, app.identity.displayName, app.identity.path,
            app.identity.bundlePath.value_or(""),
            changed};
}

}  // namespace

std::string sectionTitle(AppSection section) { return look(section).title; }
VLIcon sectionIcon(AppSection section) { return look(section).icon; }
std::string sectionTabLabel(AppSection section) { return look(section).tab; }

std::string sectionTooltip(AppSection section) {
    // The title becomes a std::string first, since two character pointers cannot be joined with +.
    return std::string(look(section).title) + " (Ctrl+" + keyEquivalent(section) + ")";
}

std::string firewallStateLabel(FirewallState state) {
    switch (state) {
        case FirewallState::active: return "Protected";
        case FirewallState::attention: return "Needs attention";
        case FirewallState::lockdown: return "Lockdown on";
        case FirewallState::paused: return "Rules paused";
        case FirewallState::off: return "Firewall off";
        case FirewallState::notRunning: return "Not running";
    }
    return {};
}

// Changed apps come first and the others fill what is left: three changed and four to review give
// three and two rows, while seven changed give five rows and none of the others.
std::vector<ReviewRow> sidebarReviewList(const std::vector<AppProfile>& changedApps,
                                         const std::vector<AppProfile>& appsNeedingReview) {
    std::vector<ReviewRow> rows;
    std::unordered_set<std::string> listed;
    for (const auto& app : changedApps) {
        if (rows.size() == kReviewRowsShown) return rows;
        // insert reports false for a key already listed, so a duplicate takes no row.
        if (listed.insert(app.identity.key).second) rows.push_back(reviewRow(app, true));
    }
    for (const auto& app : appsNeedingReview) {
        if (rows.size() == kReviewRowsShown) break;
        if (app.identityChanged) continue;  // listed among the changed apps
        if (listed.insert(app.identity.key).second) rows.push_back(reviewRow(app, false));
    }
    return rows;
}

std::string sidebarVPNText(VPNLinkState state, bool vpnAppFound) {
    switch (state) {
        case VPNLinkState::connected: return "VelmoraVPN connected";
        case VPNLinkState::connecting: return "VelmoraVPN connecting…";
        case VPNLinkState::disconnected:
            // Only this state looks at vpnAppFound.
            return vpnAppFound ? "VelmoraVPN not connected" : "VelmoraVPN not installed";
        case VPNLinkState::otherVPN: return "Another VPN is active";
    }
    return {};
}

std::optional<std::string> sidebarProfileText(const std::optional<std::string>& profileName,
                                              bool dnsFiltering) {
    // Without a profile there is no line at all, even when DNS filtering is on. "Work" with
    // filtering gives "Work profile · DNS filter on".
    if (!profileName) return std::nullopt;
    return *profileName + " profile" + (dnsFiltering ? " · DNS filter on" : "");
}

StateChip topBarChip(FirewallState state, VPNLinkState vpn) {
    const char* word = "";
    // Warning is the starting tone; only active and notRunning replace it.
    Tone tone = Tone::warning;
    switch (state) {
        case FirewallState::active: word = "GUARDED"; tone = Tone::secure; break;
        case FirewallState::attention: word = "ATTENTION"; break;
        case FirewallState::lockdown: word = "LOCKDOWN"; break;
        case FirewallState::paused: word = "PAUSED"; break;
        case FirewallState::off: word = "OFF"; break;
        case FirewallState::notRunning: word = "STOPPED"; tone = Tone::danger; break;
    }
    // Only a connected VelmoraVPN counts as ON. An active firewall with the VPN still connecting
    // gives "GUARDED · VPN OFF" in the secure tone.
    return {std::string(word) + " · VPN " + (vpn == VPNLinkState::connected ? "ON" : "OFF"), tone};
}

bool appRulesPaused(const std::optional<Date>& rulesPausedUntil, Date now) {
    // False without a pause, and false from the very moment the pause ends.
    return rulesPausedUntil && *rulesPausedUntil > now;
}

std::string lockdownMenuTitle(bool lockdown) {
    return lockdown ? "Turn off Lockdown" : "Turn on Lockdown…";
}

std::string pauseMenuTitle(bool paused) {
    return paused ? "Resume app rules" : "Pause app rules for 5 minutes";
}

TrayIconLook trayIconLook(FirewallState state) {
    // The error image stands for every state not picked out below: attention, lockdown, paused and
    // notRunning.
    const char* image = "TrayError";
    if (state == FirewallState::active) image = "TrayConnected";
    if (state == FirewallState::off) image = "TrayDisconnected";
    return {image, "VelmoraVPN Firewall: " + firewallStateLabel(state)};
}

}  // namespace velmora
