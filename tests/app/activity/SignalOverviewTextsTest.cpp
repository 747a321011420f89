// The signal overview's texts: the status rows, the rates with their own units, and the rows
// of the decision log.
#include <gtest/gtest.h>

#include "app/screens/activity/SignalOverviewTexts.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// Finds a row by its label, so the tests using it don't depend on the order of rows. An unknown
// label records a failure and returns a default row, which lets the test go on without reading
// anything invalid.
SignalStatusRow rowNamed(const AppState& s, const std::string& label,
                         FirewallState state = FirewallState::active) {
    for (const SignalStatusRow& row : signalStatusRows(s, state)) {
        if (row.label == label) return row;
    }
    ADD_FAILURE() << "no row " << label;
    return {};
}

// The base for the row tests: service connected, no network profile. The connected flag matters to
// the kill switch row, which can read "Blocking" only in the right mix of service, mode and VPN
// link.
AppState quietState() {
    AppState s = AppState::initial(fx::kNow);
    s.connected = true;
    s.network.profileID.reset();
    return s;
}

TEST(SignalOverviewTexts, ElevenRowsInOrder) {
    std::vector<std::string> labels;
    for (const auto& row : signalStatusRows(quietState(), FirewallState::active)) {
        labels.push_back(row.label);
    }
    // The one place that pins the order and the full set of rows. A new row, or a renamed label,
    // has to be entered here, and a renamed label also in the rowNamed calls.
    EXPECT_EQ(labels, (std::vector<std::string>{"Firewall", "New apps", "VelmoraVPN",
                                                "Kill switch", "Outbound", "Inbound",
                                                "Blocked today", "Rules", "Network",
                                                "DNS filter", "To review"}));
}

TEST(SignalOverviewTexts, FirewallAndNewAppRows) {
    // attention shares the value "On" with active and differs by tone alone. Here it is a warning,
    // unlike the glass overview's chip, which stays secure in that state.
    const std::tuple<FirewallState, const char*, Tone> firewall[] = {
        {FirewallState::active, "On", Tone::secure},
        {FirewallState::attention, "On", Tone::warning},
        {FirewallState::lockdown, "Lockdown on", Tone::warning},
        {FirewallState::paused, "Rules paused", Tone::warning},
        {FirewallState::off, "Firewall off", Tone::warning},
        {FirewallState::notRunning, "Not running", Tone::warning},
    };
    for (const auto& [state, value, tone] : firewall) {
        EXPECT_EQ(rowNamed(quietState(), "Firewall", state),
                  (SignalStatusRow{"Firewall", value, tone}));
    }
    const std::pair<NewAppMode, const char*> modes[] = {
        {NewAppMode::allowAndNotify, "Allow and tell me"},
        {NewAppMode::ask, "Ask me"},
        {NewAppMode::block, "Block until I allow"},
    };
    for (const auto& [mode, value] : modes) {
        AppState s = quietState();
        s.policy.settings.newAppMode = mode;
        // The mode is a plain setting, so the row has no tone whichever value it takes.
        EXPECT_EQ(rowNamed(s, "New apps"), (SignalStatusRow{"New apps", value, std::nullopt}));
    }
}

TEST(SignalOverviewTexts, VPNAndKillSwitchRows) {
    AppState s = quietState();
    s.vpn.state = VPNLinkState::connected;
    EXPECT_EQ(rowNamed(s, "VelmoraVPN"), (SignalStatusRow{"VelmoraVPN", "Connected", Tone::secure}));
    // An interface name is added to "Connected" after a dot; without one the value is the bare
    // word.
    s.vpn.interface = "wg0";
    EXPECT_EQ(rowNamed(s, "VelmoraVPN").value, "Connected · wg0");
    // The interface is still "wg0" here and in the disconnected check that follows, yet neither
    // value shows it: it belongs to the connected text alone.
    s.vpn.state = VPNLinkState::otherVPN;
    EXPECT_EQ(rowNamed(s, "VelmoraVPN"), (SignalStatusRow{"VelmoraVPN", "Other VPN", Tone::warning}));
    s.vpn.state = VPNLinkState::disconnected;
    EXPECT_EQ(rowNamed(s, "VelmoraVPN").value, "Not connected");

    // The VPN is down at this point, but a switch that is off reads "Off" whatever the link does.
    EXPECT_EQ(rowNamed(s, "Kill switch"), (SignalStatusRow{"Kill switch", "Off", Tone::warning}));
    // From here the link decides: with vpnOnly and the VPN down the row says "Blocking", and once
    // the VPN connects the same mode reads "Armed · VPN only" in the secure tone.
    s.policy.settings.killSwitch = KillSwitchMode::vpnOnly;
    EXPECT_EQ(rowNamed(s, "Kill switch"),
              (SignalStatusRow{"Kill switch", "Blocking", Tone::warning}));
    s.vpn.state = VPNLinkState::connected;
    EXPECT_EQ(rowNamed(s, "Kill switch"),
              (SignalStatusRow{"Kill switch", "Armed · VPN only", Tone::secure}));
    s.policy.settings.killSwitch = KillSwitchMode::strict;
    EXPECT_EQ(rowNamed(s, "Kill switch").value, "Armed · Strict");
}

TEST(SignalOverviewTexts, CountsNetworkDNSAndReview) {
    AppState s = quietState();
    for (std::uint64_t i = 0; i < 3; ++i) {
        // Records 0 and 1 are outbound and record 2 inbound, which gives "2 open" and "1 open"
        // below. The two outbound records share one destination, hence "1 dest.".
        ConnectionRecord r = fx::record(i, {.direction = i == 2 ? FlowDirection::inbound
                                                                : FlowDirection::outbound});
        s.connections[r.id] = r;
    }
    s.counters.blockedToday = 1284;
    // Set while filtering is still off, to show that the DNS row ignores the count until filtering
    // is on and then reads "4,321 blocked".
    s.counters.dnsBlockedToday = 4321;
    EXPECT_EQ(rowNamed(s, "Outbound").value, "2 open · 1 dest.");
    EXPECT_EQ(rowNamed(s, "Inbound").value, "1 open");
    EXPECT_EQ(rowNamed(s, "Blocked today").value, "1,284");
    // Compared with the policy's own size, so a change to the initial rules doesn't break this
    // test.
    EXPECT_EQ(rowNamed(s, "Rules").value, std::to_string(s.policy.rules.size()));

    EXPECT_EQ(rowNamed(s, "Network").value, "No profile");
    s.network.profileID = "work";
    s.network.networkName.reset();
    EXPECT_EQ(rowNamed(s, "Network").value, "Work · ");
    s.network.networkName = "Office";
    EXPECT_EQ(rowNamed(s, "Network").value, "Work · Office");

    EXPECT_EQ(rowNamed(s, "DNS filter"), (SignalStatusRow{"DNS filter", "Off", std::nullopt}))
        << "whatever the day's DNS counters say";
    s.dns.filtering = true;
    EXPECT_EQ(rowNamed(s, "DNS filter"),
              (SignalStatusRow{"DNS filter", "On · 4,321 blocked", Tone::secure}));

    EXPECT_EQ(rowNamed(s, "To review"), (SignalStatusRow{"To review", "0", std::nullopt}));
    // One app with both marks adds 2, the same counting as the review list. A count above zero
    // also gives the row its warning tone, where "0" has none.
    AppProfile both = fx::app(1);
    both.needsReview = true;
    both.identityChanged = true;
    s.apps[both.key()] = both;
    EXPECT_EQ(rowNamed(s, "To review"), (SignalStatusRow{"To review", "2", Tone::warning}));
}

// The series hold bytes per second and the text shows bits: 150,000 × 8 = 1.2 Mb/s and 6,000 × 8 =
// 48 kb/s. An empty series reads as 0 b/s. Down and up choose their units separately, so 80 b/s
// can stand beside 1.6 Mb/s.
TEST(SignalOverviewTexts, EachRateHasItsOwnUnit) {
    EXPECT_EQ(signalRateText({}, {}), "0 b/s ↓  0 b/s ↑");
    EXPECT_EQ(signalRateText({0, 0, 150'000}, {1, 6'000}), "1.2 Mb/s ↓  48 kb/s ↑")
        << "the newest value of each series";
    EXPECT_EQ(signalRateText({10}, {200'000}), "80 b/s ↓  1.6 Mb/s ↑");
}

TEST(SignalOverviewTexts, DecisionLogRows) {
    ConnectionRecord r = fx::record(1, {.host = std::string("example.com")});
    r.appName = "Firefox";
    // 9 hours, 5 minutes and 7 seconds after local midnight. Starting from the local day keeps the
    // expected "09:05:07" independent of the machine's time zone, and the small numbers check the
    // leading zeros.
    r.startedAt = startOfLocalDay(fx::kNow) + 3600 * 9 + 60 * 5 + 7;
    DecisionLogRow row = decisionLogRow(r);
    EXPECT_EQ(row.time, "09:05:07");
    EXPECT_EQ(row.mark, "✓");
    EXPECT_EQ(row.markTone, Tone::secure);
    EXPECT_EQ(row.description, "Firefox → example.com:443");
    EXPECT_FALSE(row.blocked);

    r.verdict = Verdict::pending;
    // The port is optional: with one, the host is followed by ":443"; without one, the colon goes
    // too.
    r.remotePort.reset();
    row = decisionLogRow(r);
    EXPECT_EQ(row.mark, "…");
    EXPECT_EQ(row.markTone, Tone::warning);
    EXPECT_EQ(row.description, "Firefox → example.com") << "no port, no colon";
    EXPECT_FALSE(row.blocked) << "a pending record reads in the primary colour";

    r.verdict = Verdict::blocked;
    // Inbound turns the arrow round, so the app stays on the left whichever way the connection
    // runs.
    r.direction = FlowDirection::inbound;
    r.remoteHost.reset();
    // Host and address must both be cleared to reach "Unknown destination".
    r.remoteAddress.reset();
    row = decisionLogRow(r);
    EXPECT_EQ(row.mark, "✕");
    EXPECT_EQ(row.markTone, Tone::danger);
    EXPECT_EQ(row.description, "Firefox ← Unknown destination");
    EXPECT_TRUE(row.blocked);
}

}  // namespace
}  // namespace velmora
