/*
 * Checks the texts and choices of the shell's navigation: section titles, the sidebar's review
 * list and cards, the top bar's chip, the menus and the tray icon. The functions under test get
 * their state as arguments, and those that depend on time get now as well, so the expected values
 * are exact. The review list has the most rules: changed apps lead, an app appears once, and five
 * rows are the limit.
 */
#include <gtest/gtest.h>

#include "app/shell/ShellNavigation.hpp"

namespace velmora {
namespace {

// Gives an app that is either changed or waiting for review, not both. A test that needs both
// flags sets the second itself.
AppProfile app(std::string key, bool changed) {
    AppProfile p;
    p.identity.key = key;
    p.identity.displayName = "App " + key;
    p.identityChanged = changed;
    p.needsReview = !changed;
    return p;
}

TEST(ShellNavigation, SectionsHaveTitlesTabsAndShortcuts) {
    struct Row {
        AppSection section;
        const char* title;
        const char* tab;
        const char* tooltip;
    };
    const Row rows[] = {
        {AppSection::overview, "Overview", "OVERVIEW", "Overview (Ctrl+1)"},
        {AppSection::connections, "Live connections", "LIVE", "Live connections (Ctrl+2)"},
        {AppSection::dns, "DNS filtering", "DNS", "DNS filtering (Ctrl+5)"},
        {AppSection::vpn, "VelmoraVPN", "VPN", "VelmoraVPN (Ctrl+8)"},
        {AppSection::settings, "Settings", "SETTINGS", "Settings (Ctrl+9)"},
    };
    // Compares the three texts of one section together. The tooltip is the title with its shortcut
    // added, so a renamed section changes two columns.
    for (const auto& row : rows) {
        EXPECT_EQ(sectionTitle(row.section), row.title);
        EXPECT_EQ(sectionTabLabel(row.section), row.tab);
        EXPECT_EQ(sectionTooltip(row.section), row.tooltip);
    }
    EXPECT_EQ(sectionIcon(AppSection::dns), VLIcon::globe);
    EXPECT_EQ(sectionIcon(AppSection::networks), VLIcon::lan);
}

TEST(ShellNavigation, ReviewListPutsChangedAppsFirstAndShowsFive) {
    // Seven new apps: the first five.
    std::vector<AppProfile> review;
    for (int i = 0; i < 7; ++i) review.push_back(app(std::to_string(i), false));
    auto rows = sidebarReviewList({}, review);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows.front().appKey, "0");
    EXPECT_EQ(rows.back().appKey, "4");

    // Two changed apps, four needing review of which one is also changed: 2 + 3.
    auto changedAndReview = app("c1", true);
    // This app qualifies for both lists and is passed in both below, to show that it takes one
    // row.
    changedAndReview.needsReview = true;
    std::vector<AppProfile> changed{changedAndReview, app("c2", true)};
    // With c1 and c2 first, c1 is skipped here and n1, n2 and n3 fill rows 2 to 4. Were c1
    // repeated, the rows would be c1, c2, n1, c1, n2, and the check for n3 in the last row would
    // fail.
    std::vector<AppProfile> needing{app("n1", false), changedAndReview, app("n2", false),
                                    app("n3", false)};
    rows = sidebarReviewList(changed, needing);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_TRUE(rows[0].changed);
    EXPECT_TRUE(rows[1].changed);
    EXPECT_EQ(rows[2].appKey, "n1");
    EXPECT_FALSE(rows[2].changed);
    EXPECT_EQ(rows[4].appKey, "n3");
}

TEST(ShellNavigation, CardAndChipTexts) {
    // The second argument says whether the client is installed. It decides between the two texts
    // for a link that is down, but another active VPN is reported even without the client.
    EXPECT_EQ(sidebarVPNText(VPNLinkState::disconnected, false), "VelmoraVPN not installed");
    EXPECT_EQ(sidebarVPNText(VPNLinkState::disconnected, true), "VelmoraVPN not connected");
    EXPECT_EQ(sidebarVPNText(VPNLinkState::connecting, true), "VelmoraVPN connecting…");
    EXPECT_EQ(sidebarVPNText(VPNLinkState::otherVPN, false), "Another VPN is active");
    EXPECT_EQ(sidebarProfileText(std::string("Home"), true), "Home profile · DNS filter on");
    EXPECT_EQ(sidebarProfileText(std::string("Work"), false), "Work profile");
    // Without a profile there is no text at all, even though the DNS filter is on.
    EXPECT_FALSE(sidebarProfileText(std::nullopt, true));

    EXPECT_EQ(topBarChip(FirewallState::active, VPNLinkState::connected),
              (StateChip{"GUARDED · VPN ON", Tone::secure}));
    // The chip knows just ON and OFF, so a link that is still connecting counts as OFF here, while
    // the sidebar card has its own text for it.
    EXPECT_EQ(topBarChip(FirewallState::notRunning, VPNLinkState::connecting),
              (StateChip{"STOPPED · VPN OFF", Tone::danger}));
    EXPECT_EQ(topBarChip(FirewallState::paused, VPNLinkState::disconnected),
              (StateChip{"PAUSED · VPN OFF", Tone::warning}));
}

TEST(ShellNavigation, MenusFollowTheClockAndTheTrayFollowsTheState) {
    const Date now{1'800'000'000};
    EXPECT_TRUE(appRulesPaused(now + 300, now));
    // The end itself no longer counts as paused: at now the rules apply again.
    EXPECT_FALSE(appRulesPaused(now, now));
    EXPECT_FALSE(appRulesPaused(std::nullopt, now));
    EXPECT_EQ(pauseMenuTitle(appRulesPaused(now + 300, now)), "Resume app rules");
    EXPECT_EQ(pauseMenuTitle(appRulesPaused(now - 1, now)), "Pause app rules for 5 minutes");
    EXPECT_EQ(lockdownMenuTitle(true), "Turn off Lockdown");
    EXPECT_EQ(lockdownMenuTitle(false), "Turn on Lockdown…");

    // Goes through the full list of states, so one added to it is checked too. Anything other than
    // active and off, a pause included, is expected to show the error image.
    for (auto state : kAllFirewallStates) {
        auto look = trayIconLook(state);
        const char* image = state == FirewallState::active ? "TrayConnected"
                            : state == FirewallState::off  ? "TrayDisconnected"
                                                           : "TrayError";
        EXPECT_EQ(look.image, image);
    }
    EXPECT_EQ(trayIconLook(FirewallState::paused).accessibleName,
              "VelmoraVPN Firewall: Rules paused");
}

}  // namespace
}  // namespace velmora
