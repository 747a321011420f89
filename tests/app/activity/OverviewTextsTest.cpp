// The glass overview's texts: the state card by firewall state, the detail line, the chips,
// the tiles and the destinations card's empty state.
#include <gtest/gtest.h>

#include "app/screens/activity/OverviewTexts.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// The firewall chip is coarser than the title: attention, lockdown and paused each have their own
// title, yet the chip still reads "Firewall on" in the secure tone. It turns to a warning for off
// and notRunning.
TEST(OverviewTexts, StateCardByFirewallState) {
    struct Case {
        FirewallState state;
        const char* title;
        // The orb's label equals the title except for off, where it names the action, "Turn on the
        // firewall", instead of the state.
        const char* orb;
        // True for off alone. notRunning shows the same "Firewall off" chip but offers no way to
        // turn the firewall on, so the chip's text can't stand in for this flag.
        bool turnOn;
        OverviewChip firewallChip;
    };
    const Case cases[] = {
        {FirewallState::active, "Protected", "Protected", false, {"Firewall on", Tone::secure}},
        {FirewallState::attention, "Needs attention", "Needs attention", false,
         {"Firewall on", Tone::secure}},
        {FirewallState::lockdown, "Lockdown on", "Lockdown on", false,
         {"Firewall on", Tone::secure}},
        {FirewallState::paused, "Rules paused", "Rules paused", false,
         {"Firewall on", Tone::secure}},
        {FirewallState::off, "Firewall off", "Turn on the firewall", true,
         {"Firewall off", Tone::warning}},
        {FirewallState::notRunning, "Not running", "Not running", false,
         {"Firewall off", Tone::warning}},
    };
    // One state serves the whole table, because the firewall state goes in as an argument and
    // isn't read from here.
    const AppState s = AppState::initial(fx::kNow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(overviewStateTitle(c.state), c.title);
        EXPECT_EQ(overviewOrbLabel(c.state), c.orb);
        EXPECT_EQ(overviewCanTurnOn(c.state), c.turnOn);
        // Chips are found by position: 0 is the firewall, 1 the VPN and 2 the kill switch.
        // Reordering them breaks these tests, and at() throws if a chip is absent instead of
        // reading past the end.
        EXPECT_EQ(overviewChips(s, c.state).at(0), c.firewallChip);
    }
}

TEST(OverviewTexts, VPNAndKillSwitchChips) {
    const std::pair<VPNLinkState, OverviewChip> vpn[] = {
        {VPNLinkState::connected, {"VelmoraVPN connected", Tone::secure}},
        {VPNLinkState::connecting, {"VelmoraVPN connecting", Tone::warning}},
        {VPNLinkState::disconnected, {"VelmoraVPN off", Tone::warning}},
        {VPNLinkState::otherVPN, {"Another VPN active", Tone::warning}},
    };
    for (const auto& [state, chip] : vpn) {
        // A new state for each pair, so that nothing but the VPN link differs between the chips
        // compared.
        AppState s = AppState::initial(fx::kNow);
        s.vpn.state = state;
        EXPECT_EQ(overviewChips(s, FirewallState::active).at(1), chip);
    }

    struct Case {
        KillSwitchMode mode;
        VPNLinkState vpn;
        bool connected;
        OverviewChip chip;
    };
    // The chip needs more than the mode. vpnOnly with the VPN down and the service connected reads
    // "blocking", while strict with the VPN down reads "armed" when connected is false.
    const Case kill[] = {
        {KillSwitchMode::off, VPNLinkState::disconnected, true, {"Kill switch off", Tone::warning}},
        {KillSwitchMode::vpnOnly, VPNLinkState::disconnected, true,
         {"Kill switch blocking", Tone::warning}},
        {KillSwitchMode::strict, VPNLinkState::connected, true, {"Kill switch armed", Tone::info}},
        {KillSwitchMode::strict, VPNLinkState::disconnected, false,
         {"Kill switch armed", Tone::info}},
    };
    for (const Case& c : kill) {
        SCOPED_TRACE(c.chip.label);
        AppState s = AppState::initial(fx::kNow);
        s.policy.settings.killSwitch = c.mode;
        s.vpn.state = c.vpn;
        s.connected = c.connected;
        // Cleared so that the chip is judged without a current network profile, from the three
        // values set above.
        s.network.profileID.reset();
        EXPECT_EQ(overviewChips(s, FirewallState::active).at(2), c.chip);
    }
}

TEST(OverviewTexts, DetailLine) {
    AppState s = AppState::initial(fx::kNow);
    for (std::uint64_t i = 0; i < 3; ++i) {
        // Records 0 and 1 stay open and record 2 is closed, so the line must say "2 open" although
        // the map holds three records.
        ConnectionRecord r = fx::record(i, {.closed = i == 2});
        s.connections[r.id] = r;
    }
    s.counters.blockedToday = 1284;
    s.network.profileID.reset();
    // Filtering that is off adds no segment. With the profile cleared as well, just the two counts
    // remain.
    s.dns.filtering = false;
    EXPECT_EQ(overviewDetailLine(s), "2 open · 1,284 blocked today");

    s.network.profileID = "gone";
    EXPECT_EQ(overviewDetailLine(s), "2 open · 1,284 blocked today")
        << "a profile that no longer exists adds nothing";

    s.network.profileID = "home";
    // The profile's name still appears with profiles switched off: the line goes by the network's
    // profileID and whether that profile exists.
    s.policy.profilesEnabled = false;
    s.dns.filtering = true;
    EXPECT_EQ(overviewDetailLine(s), "2 open · 1,284 blocked today · Home profile · DNS filtering on");
}

TEST(OverviewTexts, Tiles) {
    AppState s = AppState::initial(fx::kNow);
    s.counters.blockedToday = 1284;
    s.counters.allowedToday = 12000;
    ConnectionRecord out = fx::record(1);
    s.connections[out.id] = out;
    // Tiles also have fixed places: outbound, inbound, blocked. The size is asserted first because
    // the lines below index the vector directly.
    auto tiles = overviewTiles(s);
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0], (OverviewTile{"Outbound now", "1", "open", "to 1 destinations",
                                      AppSection::connections}))
        << "destinations stays plural";
    EXPECT_EQ(tiles[1], (OverviewTile{"Inbound now", "0", "open", "Nothing is connecting in",
                                      AppSection::connections}));
    // This tile has no unit, and its detail carries the allowed count, 12000 grouped as "12,000".
    // It leads to the history, where the other two lead to the connections.
    EXPECT_EQ(tiles[2], (OverviewTile{"Blocked today", "1,284", std::nullopt, "12,000 allowed",
                                      AppSection::history}));

    // One inbound record changes the second tile's detail from "Nothing is connecting in" as well
    // as its value. The tiles are built again from the state by each call.
    ConnectionRecord in = fx::record(2, {.direction = FlowDirection::inbound});
    s.connections[in.id] = in;
    EXPECT_EQ(overviewTiles(s)[1].detail, "Other devices connecting in");
    EXPECT_EQ(overviewTiles(s)[1].value, "1");
}

TEST(OverviewTexts, EmptyDestinationsFollowTheConnectionAlone) {
    // The flag picks between the two texts: true means there is simply nothing recent to show,
    // false that the firewall isn't running yet.
    EXPECT_EQ(destinationsEmptyText(true), "No connections in the last five minutes.");
    EXPECT_EQ(destinationsEmptyText(false),
              "Live connections appear here once the firewall is running.");
}

}  // namespace
}  // namespace velmora
