// The VPN state from the route, the service name, the maker's component flows and the app's
// hint; and the network status with its known networks and profile.

#include "tests/filter/core/CoreStateTest.hpp"

namespace velmora {
namespace {

// One row: the evidence fed to the core and the state and evidence list it must give. An empty
// optional means that piece of evidence is absent.
struct VPNCase {
    const char* name;
    std::optional<std::string> primary;
    std::optional<std::string> service;
    std::size_t openFlows;
    // Age in seconds of the maker's last transport flow, separate from `openFlows`, which counts
    // flows still open.
    std::optional<double> transportAgo;
    std::optional<std::string> hint;
    // Age of the hint in seconds; it has no effect when `hint` is empty.
    double hintAgo;
    VPNLinkState state;
    // Compared as a whole, so both the wording and the order of the lines matter.
    std::vector<std::string> evidence;
};

class VPNStateTest : public CoreStateTest, public ::testing::WithParamInterface<VPNCase> {};

// These must match the core's text letter for letter. kRow1 names utun3, so it fits only rows
// whose primary interface is utun3.
const std::string kRow1 = "Tunnel interface utun3 is the primary route";
const std::string kRow3 = "A VelmoraVPN tunnel extension has an open connection";
const std::string kRow4 = "The VelmoraVPN app reported Connected";

// Sets up every input of the row first and evaluates once at the end, so the result reflects the
// evidence together and not the order in which it arrived.
TEST_P(VPNStateTest, EvidenceDecidesTheState) {
    const VPNCase& c = GetParam();
    InterfaceSnapshot snapshot;
    snapshot.primaryInterface = c.primary;
    snapshot.serviceName = c.service;
    // A row without a primary interface leaves the address map as it was constructed, so no
    // address is listed for an interface that is not there.
    if (c.primary) snapshot.addressesByInterface = {{*c.primary, {"10.8.0.2"}}};
    probe->setIface(snapshot);
    std::optional<Date> transport;
    // Rows give ages, so the moment is worked out backwards from now: 179.0 means a transport flow
    // seen 179 seconds ago.
    if (c.transportAgo) transport = now() - *c.transportAgo;
    probe->setMakerFlows(c.openFlows, transport);
    if (c.hint) probe->setBridge(*c.hint, now() - c.hintAgo);
    probe->evaluateVPN();

    const VPNStatus vpn = probe->vpn();
    EXPECT_EQ(vpn.state, c.state);
    EXPECT_EQ(vpn.evidence, c.evidence);
    // The limit is exclusive at 1800 seconds: a hint of 29 minutes (1740 s) still yields a server
    // hint and one of exactly 30 minutes does not. The wording of the hint plays no part here, so
    // the row with "Connected" must still yield a server hint although its state stays
    // disconnected.
    const bool freshHint = c.hint && c.hintAgo < 1800;
    EXPECT_EQ(vpn.serverHint.has_value(), freshHint);
}

// Several rows differ in one input to pin down a single rule. A tunnel alone is otherVPN, and a
// matching service name, a transport flow under 180 seconds old or a fresh "connected" hint turns
// it into connected. Without a tunnel, an open maker flow or a fresh "connecting" hint gives
// connecting, while "connected" only adds an evidence line. A recent transport and a "connecting"
// hint change the state without adding a line. Row names become test names, so they hold letters
// and digits only.
INSTANTIATE_TEST_SUITE_P(
    Evidence, VPNStateTest,
    ::testing::Values(
        VPNCase{"TunnelAndServiceName",
                "utun3",
                "VelmoraVPN",
                0,
                {},
                {},
                0,
                VPNLinkState::connected,
                {kRow1, "Network service is named \u201CVelmoraVPN\u201D"}},
        VPNCase{"TunnelAlone", "utun3", {}, 0, {}, {}, 0, VPNLinkState::otherVPN, {kRow1}},
        VPNCase{"ServiceNameWithSpacesAndCapitals",
                "utun3",
                "Velmora VPN (WireGuard)",
                0,
                {},
                {},
                0,
                VPNLinkState::connected,
                {kRow1, "Network service is named \u201CVelmora VPN (WireGuard)\u201D"}},
        VPNCase{
            "UpperCasePrefixIsNoTunnel", "UTUN3", {}, 0, {}, {}, 0, VPNLinkState::disconnected, {}},
        VPNCase{"OpenMakerFlowWithoutTunnel",
                "en0",
                {},
                1,
                {},
                {},
                0,
                VPNLinkState::connecting,
                {kRow3}},
        VPNCase{"RecentTransportWithTunnel",
                "utun3",
                {},
                0,
                179.0,
                {},
                0,
                VPNLinkState::connected,
                {kRow1}},
        VPNCase{"TransportSeen180SecondsAgoIsNotRecent",
                "utun3",
                {},
                0,
                180.0,
                {},
                0,
                VPNLinkState::otherVPN,
                {kRow1}},
        VPNCase{"ConnectingHint29MinutesOld",
                "en0",
                {},
                0,
                {},
                "connecting",
                29 * 60.0,
                VPNLinkState::connecting,
                {}},
        VPNCase{"ConnectingHint30MinutesOld",
                "en0",
                {},
                0,
                {},
                "connecting",
                30 * 60.0,
                VPNLinkState::disconnected,
                {}},
        VPNCase{"ConnectedHintWithoutTunnelStaysEvidence",
                "en0",
                {},
                0,
                {},
                "connected",
                10.0,
                VPNLinkState::disconnected,
                {kRow4}},
        VPNCase{"ConnectedHintWithTunnel",
                "utun3",
                {},
                0,
                {},
                "connected",
                10.0,
                VPNLinkState::connected,
                {kRow1, kRow4}},
        VPNCase{"CapitalisedHintCountsForNothing",
                "en0",
                {},
                0,
                {},
                "Connected",
                10.0,
                VPNLinkState::disconnected,
                {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Separates three effects of an evaluation: `since` and the log line follow the state, while the
// dirty mark also follows the evidence.
TEST_F(CoreStateTest, VPNSinceMovesOnlyWithTheStateAndOnlyAStateChangeIsLogged) {
    ScopedLogCapture logs;
    InterfaceSnapshot tunnel;
    tunnel.primaryInterface = "ipsec0";
    tunnel.serviceName = "VelmoraVPN";
    probe->setIface(tunnel);
    probe->evaluateVPN();
    // Kept for the later check: the clock moves 5 seconds further on, so a `since` that was
    // wrongly renewed would differ from this value.
    const Date connectedAt = now();
    EXPECT_EQ(probe->vpn().state, VPNLinkState::connected);
    EXPECT_EQ(probe->vpn().since, connectedAt);
    EXPECT_TRUE(logs.sink().contains(LogLevel::info, "VPN state disconnected \u2192 connected"));

    // Drops the marks and log lines of the first transition, so that whatever is seen below comes
    // from the later evaluations.
    probe->clearMarkers();
    logs.sink().clear();
    dispatcher.advance(5);
    probe->evaluateVPN();  // nothing changed
    EXPECT_FALSE(probe->vpnDirty());
    // The tunnel and service name already give connected, so this hint can only add an evidence
    // line. The status becomes dirty, yet `since` keeps its old value and nothing is logged.
    probe->setBridge("connected", now());  // evidence only
    probe->evaluateVPN();
    EXPECT_TRUE(probe->vpnDirty());
    EXPECT_EQ(probe->vpn().since, connectedAt);
    EXPECT_TRUE(logs.sink().records().empty());
}

// Checks that the core's timers and its path monitor do not keep it alive, and that they can still
// fire once it is destroyed.
TEST_F(CoreStateTest, AnInterfaceChangeAfterTheCoreIsGoneDoesNothing) {
    testing::TempDirectory otherDir;
    auto other = FirewallCore::create(apps.environment(dispatcher, otherDir.path(), recorder));
    std::weak_ptr<FirewallCore> weak = other;
    // The monitor's first refresh holds the monitor until it has run; the manual dispatcher
    // cannot drop the last hold of a queue from inside its own bookkeeping.
    dispatcher.runUntilIdle();
    // This is the test's only strong reference. If a queued job or a callback held another one,
    // `weak` would not be expired on the next line.
    other.reset();
    EXPECT_TRUE(weak.expired());
    recorder.take();
    dispatcher.advance(60);  // its timers and its monitor fire into nothing
    // The path monitor belongs to the shared test apps and outlives this core, so a change can
    // still be reported to it. The 6 seconds after it give any delayed reaction time to run.
    apps.pathMonitor->pathChanged();
    dispatcher.advance(6);
    EXPECT_TRUE(weak.expired());
}

// ---- networks -------------------------------------------------------------------------------

TEST_F(CoreStateTest, FirstSightRecordsTheNetworkAndTheSameSnapshotChangesNothing) {
    // A network seen for the first time is added to the policy and saved; seeing it again must not
    // cause another write or broadcast.
    ScopedLogCapture logs;
    core->interfacesChanged(onNetwork("aa:bb:cc:dd:ee:ff"));
    Policy policy = probe->policy();
    ASSERT_EQ(policy.networks.size(), 1u);
    const KnownNetwork known = policy.networks[0];
    // The id is "gw:" followed by the router's MAC address, so a network is recognised by its
    // router and not by its display name.
    EXPECT_EQ(known.id, "gw:aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(known.name, "Wi-Fi network (router 192.168.1.1)");
    EXPECT_EQ(known.profileID, "public");
    EXPECT_FALSE(known.chosenByUser);
    EXPECT_TRUE(probe->network().isNew);
    EXPECT_EQ(probe->network().profileID, "public");
    EXPECT_TRUE(probe->policyDirty());
    EXPECT_TRUE(logs.sink().contains(LogLevel::info, "network <private> profile public"));
    // The clock has not been advanced since the change, so the saved policy must already hold the
    // network when interfacesChanged returns.
    EXPECT_EQ(probe->savedPolicy(dir.path())->networks, policy.networks);

    probe->clearMarkers();
    logs.sink().clear();
    // Time passes before the same snapshot is repeated, which shows that a later sighting of the
    // current network alone does not alter its record.
    dispatcher.advance(30);
    core->interfacesChanged(onNetwork("aa:bb:cc:dd:ee:ff"));
    EXPECT_EQ(probe->policy().networks, policy.networks);
    EXPECT_FALSE(probe->networkDirty());
    EXPECT_FALSE(probe->policyDirty());
    // Passing true marks the network status dirty even though nothing differs, but it must leave
    // the policy unmarked and write no log line.
    probe->networkChanged(true);
    EXPECT_TRUE(probe->networkDirty());
    EXPECT_FALSE(probe->policyDirty());
    EXPECT_TRUE(logs.sink().records().empty());
}

// The router's MAC address identifies the network, so it is found again with its chosen name and
// profile even when the router's IP address has changed.
TEST_F(CoreStateTest, ReturningToAKnownNetworkNotesItsReturnAndUsesItsChosenProfile) {
    core->interfacesChanged(onNetwork("aa:aa:aa:aa:aa:aa"));
    // Assigning a profile counts as the user's decision: the network stops being new, and the
    // status takes the new profile and name at once.
    core->perform(
        FilterCommand{FilterCommand::AssignNetwork{"gw:aa:aa:aa:aa:aa:aa", "home", "Flat"}});
    EXPECT_FALSE(probe->network().isNew);
    EXPECT_EQ(probe->network().profileID, "home");
    EXPECT_EQ(probe->network().networkName, "Flat");
    dispatcher.advance(60);
    // A second router makes the core leave the first network. Without it, the next snapshot would
    // be no return at all.
    core->interfacesChanged(onNetwork("bb:bb:bb:bb:bb:bb", "10.0.0.1"));
    dispatcher.advance(60);
    probe->clearMarkers();
    core->interfacesChanged(onNetwork("aa:aa:aa:aa:aa:aa", "192.168.1.254"));
    const KnownNetwork flat = probe->policy().networks.at(0);
    EXPECT_EQ(flat.lastSeen, now());
    EXPECT_EQ(flat.gatewayIP, "192.168.1.254");
    EXPECT_TRUE(probe->policyDirty());
    EXPECT_EQ(probe->network().profileID, "home");
}

// The switch affects only what is applied. The stored record still gets the "public" profile,
// while the current status carries none.
TEST_F(CoreStateTest, WithProfilesOffNetworksAreStillRecordedButNoProfileApplies) {
    access->editPolicy([](Policy& p) { p.profilesEnabled = false; });
    core->interfacesChanged(onNetwork("aa:bb:cc:dd:ee:ff"));
    EXPECT_EQ(probe->network().profileID, std::nullopt);
    EXPECT_EQ(probe->policy().networks.at(0).profileID, "public");
}

// The hint replaces a missing MAC address only if it names the same router IP and is recent: 300
// seconds is accepted, 600 is not.
TEST_F(CoreStateTest, TheAppsHintStandsInForAMissingRouterAddressOnlyWhileFresh) {
    InterfaceSnapshot noMAC = onNetwork("");
    noMAC.physical->gatewayMAC = std::nullopt;
    core->perform(FilterCommand{
        FilterCommand::NetworkHint{"192.168.1.1", "AA:00:00:00:00:01", "wlan0", true}});
    dispatcher.advance(300);
    core->interfacesChanged(noMAC);
    // The hint gave the MAC in capitals. The fingerprint is in lower case, so both spellings lead
    // to the same known network.
    EXPECT_EQ(probe->network().fingerprint, "gw:aa:00:00:00:00:01");

    // Another router: the snapshot's own network, without a fingerprint.
    InterfaceSnapshot other = noMAC;
    other.physical->gatewayIP = "10.9.9.9";
    core->interfacesChanged(other);
    EXPECT_EQ(probe->network().fingerprint, std::nullopt);
    EXPECT_EQ(probe->network().networkName, "Wi-Fi network (router 10.9.9.9)");
    // Without a fingerprint the network cannot be told from others, so it is not reported as new,
    // but it still gets the "public" profile.
    EXPECT_FALSE(probe->network().isNew);
    EXPECT_EQ(probe->network().profileID, "public");

    // The hint ten minutes old is ignored.
    dispatcher.advance(300);
    core->interfacesChanged(noMAC);
    EXPECT_EQ(probe->network().fingerprint, std::nullopt);

    // No physical network and a fresh hint: the hint's network.
    core->perform(
        FilterCommand{FilterCommand::NetworkHint{"172.16.0.1", "aa:00:00:00:00:02", "en0", false}});
    core->interfacesChanged(InterfaceSnapshot{});
    EXPECT_EQ(probe->network().fingerprint, "gw:aa:00:00:00:00:02");
    // With no physical network in the snapshot, the interface name also comes from the hint.
    EXPECT_EQ(probe->network().interfaceName, "en0");
}

// The capture starts after the first network was joined, so the expected line can only come from
// leaving it. The status must equal a default one, with no leftover name, fingerprint or profile.
TEST_F(CoreStateTest, LeavingEveryNetworkLogsNoneForBoth) {
    core->interfacesChanged(onNetwork("aa:bb:cc:dd:ee:ff"));
    ScopedLogCapture logs;
    core->interfacesChanged(InterfaceSnapshot{});
    EXPECT_EQ(probe->network(), NetworkStatus{});
    EXPECT_TRUE(logs.sink().contains(LogLevel::info, "network <private> profile none"));
}

TEST_F(CoreStateTest, TheHundredAndFirstNetworkDropsTheLeastRecentlySeen) {
    // Fills the list to its limit of 100 with lastSeen running from 1000 to 1099, which makes
    // "gw:0" the oldest entry and the one that must go.
    access->editPolicy([&](Policy& p) {
        for (int i = 0; i < 100; ++i) {
            KnownNetwork n;
            n.id = "gw:" + std::to_string(i);
            n.lastSeen = Date{1000.0 + i};
            p.networks.push_back(n);
        }
    });
    core->interfacesChanged(onNetwork("aa:bb:cc:dd:ee:ff"));
    const auto networks = probe->policy().networks;
    ASSERT_EQ(networks.size(), 100u);
    // The new network stands first although the other entries were there before it.
    EXPECT_EQ(networks.front().id, "gw:aa:bb:cc:dd:ee:ff");
    for (const auto& n : networks) EXPECT_NE(n.id, "gw:0");
}

}  // namespace
}  // namespace velmora
