/*
 * Checks the plain functions that turn firewall, VPN and history state into the popover's texts.
 * Each takes its state, and where needed the current time, as arguments, so no window, event loop
 * or real clock is involved. The cases cover the wording, the choice between competing alerts and
 * the cut of the recent list.
 */
#include <gtest/gtest.h>

#include "app/shell/PopoverPresenter.hpp"

namespace velmora {
namespace {

TEST(PopoverPresenter, TilesAndRows) {
    EXPECT_EQ(popoverVPNValue(VPNLinkState::connected), (PopoverValue{"Connected", false}));
    EXPECT_EQ(popoverVPNValue(VPNLinkState::otherVPN), (PopoverValue{"Other VPN", true}));
    // The flag beside the text does not simply mean on: both Off and Blocking carry true, while
    // Armed carries false.
    EXPECT_EQ(popoverKillSwitchValue(KillSwitchMode::off, true), (PopoverValue{"Off", true}));
    EXPECT_EQ(popoverKillSwitchValue(KillSwitchMode::strict, true),
              (PopoverValue{"Blocking", true}));
    EXPECT_EQ(popoverKillSwitchValue(KillSwitchMode::vpnOnly, false),
              (PopoverValue{"Armed", false}));

    EXPECT_EQ(popoverCountsText(12, 3), "12 open · 3 blocked today");
    EXPECT_EQ(popoverOpenValue(4, 2), "4 out · 2 in");
    EXPECT_EQ(popoverProfileText(std::nullopt, "Home"), "This network · Home profile");
    EXPECT_EQ(popoverNetworkValue(std::string("Office"), "Work"), "Office · Work");
    EXPECT_EQ(popoverGlassTitle(FirewallState::off), "Firewall off");
    EXPECT_EQ(popoverSignalWord(FirewallState::off), "Unfiltered.");
}

// A pause that still runs hides the kill switch alert. One that ended a second ago counts for
// nothing, so the kill switch shows, or no alert at all.
TEST(PopoverPresenter, AlertPrefersThePauseAndIgnoresAPastOne) {
    const Date now{1'800'000'000};
    EXPECT_EQ(popoverAlert(now + 10, true, now), PopoverAlert::paused);
    EXPECT_EQ(popoverAlert(now - 1, true, now), PopoverAlert::killSwitch);
    EXPECT_EQ(popoverAlert(now - 1, false, now), PopoverAlert::none);
    EXPECT_EQ(popoverKillSwitchAction(false), "Get it");
    EXPECT_EQ(popoverKillSwitchAction(true), "Open");
}

TEST(PopoverPresenter, RecentlyBlockedKeepsTheNewestFour) {
    // Records named 0 to 6: the expected last name, 3, shows that the front of the list is kept in
    // its order, so the caller must pass the newest first.
    std::vector<ConnectionRecord> blocked(7);
    for (std::size_t i = 0; i < blocked.size(); ++i) blocked[i].appName = std::to_string(i);
    auto shown = popoverRecentlyBlocked(blocked);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown.back().appName, "3");
    blocked.resize(2);
    EXPECT_EQ(popoverRecentlyBlocked(blocked).size(), 2u);

    // The same record is filled in step by step: the host name wins over the address, and the
    // address over the fixed text.
    ConnectionRecord record;
    EXPECT_EQ(popoverDestinationText(record), "→ Unknown destination");
    record.remoteAddress = "203.0.113.7";
    EXPECT_EQ(popoverDestinationText(record), "→ 203.0.113.7");
    record.remoteHost = "example.com";
    EXPECT_EQ(popoverDestinationText(record), "→ example.com");
}

}  // namespace
}  // namespace velmora
