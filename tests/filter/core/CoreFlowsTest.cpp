// New flows: facts, host names, records, verdicts, fallbacks, counters and the maker's
// components.

#include "tests/filter/core/CoreTestSupport.hpp"

namespace velmora {
namespace {

using Kind = FilterNewFlowVerdict::Kind;

// Calls endpointFacts directly, without a core, so the results depend on the flow and the identity
// alone.
TEST(EndpointFacts, EndpointsHostsPortsAndScope) {
    AppIdentity identity{.key = "k", .displayName = "App", .path = "/usr/bin/app"};
    struct Case {
        std::string remote, port;
        // The host name the flow itself carries, as opposed to the text of its remote endpoint.
        std::optional<std::string> reported;
        std::optional<std::string> address, host;
        std::optional<std::int64_t> remotePort;
        NetScope scope;
    };
    // The zone "%en0" is cut from the address. Port "0" and the unreadable "x1" both give no port.
    // Names lose their capitals and final dot, and an endpoint that is a name gives a host but no
    // address.
    const std::vector<Case> cases = {
        {"fe80::1%en0", "0", std::nullopt, "fe80::1", std::nullopt, std::nullopt,
         NetScope::localNetwork},
        {"93.184.216.34", "443", "WWW.Example.COM.", "93.184.216.34", "www.example.com", 443,
         NetScope::internet},
        {"Mail.Example.org.", "25", std::nullopt, std::nullopt, "mail.example.org", 25,
         NetScope::internet},
        {"localhost", "80", std::nullopt, std::nullopt, "localhost", 80, NetScope::loopback},
        {"127.0.0.1", "x1", std::nullopt, "127.0.0.1", std::nullopt, std::nullopt,
         NetScope::loopback},
    };
    for (const auto& c : cases) {
        FilterFlow flow = makeTestSocketFlow(c.remote, c.port);
        flow.remoteHostname = c.reported;
        FlowFacts facts = endpointFacts(flow, identity);
        EXPECT_EQ(facts.remoteAddress, c.address) << c.remote;
        // The address travels parsed too, so the engine does not parse its text again.
        EXPECT_EQ(facts.remoteIP, c.address ? IPAddress::parse(*c.address) : std::nullopt)
            << c.remote;
        EXPECT_EQ(facts.remoteHost, c.host) << c.remote;
        EXPECT_EQ(facts.remotePort, c.remotePort) << c.remote;
        // makeTestSocketFlow supplies this local port, so it is the same for all the cases.
        EXPECT_EQ(facts.localPort, 50000) << c.remote;
        EXPECT_EQ(facts.scope, c.scope) << c.remote;
    }

    // One flow is changed step by step from here on, so the later checks build on the earlier
    // edits.
    FilterFlow inbound = makeTestSocketFlow("192.168.1.5", "22");
    inbound.direction = FlowSocketDirection::inbound;
    // 17 is the IP protocol number of UDP. The 1 set further down is ICMP, which is neither TCP
    // nor UDP and so becomes "other".
    inbound.socketProtocol = 17;
    // With no local endpoint the local port has to be absent, not zero.
    inbound.localEndpoint.reset();
    FlowFacts facts = endpointFacts(inbound, identity);
    EXPECT_EQ(facts.direction, FlowDirection::inbound);
    EXPECT_EQ(facts.proto, FlowProtocol::udp);
    EXPECT_EQ(facts.localPort, std::nullopt);
    inbound.socketProtocol = 1;
    EXPECT_EQ(endpointFacts(inbound, identity).proto, FlowProtocol::other);

    // A socket flow with no endpoints at all must still give facts: the scope is unknown and there
    // is no address.
    FilterFlow bare;
    bare.isSocketFlow = true;
    FlowFacts none = endpointFacts(bare, identity);
    EXPECT_EQ(none.scope, NetScope::unknown);
    EXPECT_EQ(none.remoteAddress, std::nullopt);
}

// The end of the signing identifier picks the tunnel's name. For "helper" it says nothing, and the
// .appex path gives the name instead. When neither helps, the display name is shown.
TEST(ComponentNames, ByIdentifierAndPath) {
    auto named = [](std::string signingID, std::string path) {
        AppIdentity identity{
            .key = "k", .displayName = "Shown", .signingID = signingID, .path = path};
        return componentName(identity);
    };
    EXPECT_EQ(named("net.velmoravpn.XRay", "/a"), "VLESS tunnel");
    EXPECT_EQ(named("net.velmoravpn.amneziawg", "/a"), "AmneziaWG tunnel");
    EXPECT_EQ(named("net.velmoravpn.PacketTunnel", "/a"), "WireGuard tunnel");
    EXPECT_EQ(named("net.velmoravpn.helper", "/x/T.appex/Contents/MacOS/T"), "WireGuard tunnel");
    EXPECT_EQ(named("net.velmoravpn.app", "/Applications/VelmoraVPN.app/x"), "Shown");
    EXPECT_TRUE(isExtensionPath("/L/Sys.systemextension"));
    // The extension's spelling counts: ".Appex" is not accepted, although ".appex" marks an
    // extension.
    EXPECT_FALSE(isExtensionPath("/L/Sys.Appex/x"));
}

TEST_F(CoreTest, NonSocketFlowIsAllowedWithoutRecord) {
    FilterFlow flow;
    flow.isSocketFlow = false;
    // This is plain allow(), not allowWithReports() as for socket flows: with no record there is
    // nothing for later reports to update.
    EXPECT_EQ(core->handleNewFlow(flow), FilterNewFlowVerdict::allow());
    EXPECT_EQ(access->liveCount(), 0u);
    EXPECT_EQ(access->counters().allowedToday, 0);
}

TEST_F(CoreTest, AllowedFlowAsksForReportsAndWaitsForItsCloseToReachHistory) {
    auto token = unsignedApp("curl");
    auto flow = flowTo(token, "93.184.216.34");
    // The capitals and final dot must be gone in both places the name ends up, the record and the
    // learned host table.
    flow.remoteHostname = "Example.COM.";
    EXPECT_EQ(inject(flow), FilterNewFlowVerdict::allowWithReports());
    auto record = access->record(flow.identifier);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->verdict, Verdict::allowed);
    EXPECT_EQ(record->remoteHost, "example.com");
    // The flow reported this name itself, so it is not a guess from the address.
    EXPECT_FALSE(record->hostIsInferred);
    EXPECT_EQ(record->localAddress, "192.0.2.10");
    EXPECT_EQ(record->stage, "newApp");
    EXPECT_FALSE(record->closedAt);
    EXPECT_EQ(record->startedAt, record->lastActivity);
    // The reported name is also kept for the address, so a later flow that brings no name can
    // still show one.
    EXPECT_EQ(access->learnedHost("93.184.216.34"), "example.com");
    EXPECT_EQ(access->counters().allowedToday, 1);
    auto profile = access->profile(identityOf(token).key);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->connections, 1);
    EXPECT_TRUE(profile->needsReview);  // allow-and-notify flags a new app for review
    EXPECT_TRUE(access->appDirty(profile->identity.key));
    // The connection is still open, so its history row has to wait.
    EXPECT_EQ(historyConnections(), 0);
}

TEST_F(CoreTest, BlockedFlowIsClosedAndWrittenAtOnce) {
    auto token = unsignedApp("nc");
    const auto key = identityOf(token).key;
    // The rule has to be in place before the flow arrives, because the verdict is given at once.
    addRule(key, RuleAction::block);
    auto flow = flowTo(token, "198.51.100.7");
    EXPECT_EQ(inject(flow), FilterNewFlowVerdict::drop());
    auto record = access->record(flow.identifier);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->verdict, Verdict::blocked);
    // Nothing can follow on a dropped flow, so it closes at the moment it starts. That is also why
    // its row is in the history below without moving the clock.
    EXPECT_EQ(record->closedAt, record->startedAt);
    EXPECT_EQ(record->stage, "rule");
    EXPECT_TRUE(record->ruleID);
    EXPECT_EQ(access->counters().blockedToday, 1);
    EXPECT_EQ(access->profile(key)->blocked, 1);
    EXPECT_EQ(historyConnections(), 1);
}

TEST_F(CoreTest, LearnedHostIsShownButDecidesNothing) {
    auto token = unsignedApp("wget");
    const auto key = identityOf(token).key;
    access->rememberHost("203.0.113.9", "tracker.example");
    // This rule would block the flow if the learned name took part in the decision. Several hosts
    // can share one address, so a name inferred from it is fit for display but not for a verdict.
    addRule(key, RuleAction::block, RemoteMatch::host("tracker.example"));
    auto flow = flowTo(token, "203.0.113.9");
    EXPECT_EQ(inject(flow).kind, Kind::allow);
    auto record = access->record(flow.identifier);
    EXPECT_EQ(record->remoteHost, "tracker.example");
    EXPECT_TRUE(record->hostIsInferred);

    // With the setting off, the name stays out of new records although the address was learned
    // earlier. The flow above already has its record, so a second one is needed to see this.
    access->editPolicy([](Policy& p) { p.settings.inferHostnames = false; });
    auto second = flowTo(token, "203.0.113.9");
    inject(second);
    EXPECT_EQ(access->record(second.identifier)->remoteHost, std::nullopt);
    EXPECT_FALSE(access->record(second.identifier)->hostIsInferred);
}

TEST_F(CoreTest, FallbackWithoutAppBlocksWhenSettingsSaySo) {
    setNewAppMode(NewAppMode::ask);
    access->editPolicy([](Policy& p) { p.settings.askFallback = RuleAction::block; });
    // A provider could still pause the flow, but with no client connected there would be nobody to
    // answer, so the fallback decides straight away.
    clients.connected = 0;
    auto token = unsignedApp("ssh");
    auto flow = flowTo(token, "198.51.100.20");
    EXPECT_EQ(inject(flow), FilterNewFlowVerdict::drop());
    auto record = access->record(flow.identifier);
    EXPECT_EQ(record->verdict, Verdict::blocked);
    // The sentence starts with a space because it is appended to the reason already given.
    EXPECT_TRUE(record->reason.ends_with(
        " The app isn't running to ask you, so the fallback applied (Block)."));
    EXPECT_TRUE(record->closedAt);
    const Counters counters = access->counters();
    EXPECT_EQ(counters.blockedToday, 1);
    // Falling back is not asking: no prompt is counted, and below nothing is left pending or
    // paused, as such a flow would wait for an answer that cannot come.
    EXPECT_EQ(counters.promptsToday, 0);
    EXPECT_EQ(access->profile(identityOf(token).key)->blocked, 1);
    EXPECT_EQ(access->pendingCount(), 0u);
    EXPECT_EQ(host.pausedCount(), 0u);
}

TEST_F(CoreTest, FallbackAllowsForAskAndWithoutProvider) {
    setNewAppMode(NewAppMode::ask);
    // "Ask" cannot serve as its own fallback when asking is impossible, so it ends as Allow.
    access->editPolicy([](Policy& p) { p.settings.askFallback = RuleAction::ask; });
    // The client count is left alone in this test. Taking away the provider is enough to keep a
    // prompt from being shown.
    core->unregisterProvider();
    auto flow = flowTo(unsignedApp("ftp"), "198.51.100.21");
    EXPECT_EQ(inject(flow), FilterNewFlowVerdict::allowWithReports());
    EXPECT_TRUE(access->record(flow.identifier)->reason.ends_with("fallback applied (Allow)."));
    EXPECT_EQ(access->counters().allowedToday, 1);
    EXPECT_TRUE(clients.shownPrompts().empty());
}

TEST_F(CoreTest, ChangedIdentityFallsBackToBlock) {
    setNewAppMode(NewAppMode::ask);
    clients.connected = 0;
    // An unsigned app with a rule comes back with another code hash.
    auto first = unsignedApp("tool");
    const auto key = identityOf(first).key;
    // The rule ties the app's key to its first identity. Its host matches neither flow below, so
    // the rule itself does not decide them.
    addRule(key, RuleAction::allow, RemoteMatch::host("updates.example"));
    // Lets the core see the first code hash, which the later one is compared with.
    inject(flowTo(first, "198.51.100.30"));
    auto changed = unsignedApp("tool", "changed");
    // If the keys differed, the second flow would belong to a new app and the test would say
    // nothing about a changed identity.
    ASSERT_EQ(identityOf(changed).key, key);
    auto flow = flowTo(changed, "198.51.100.31");
    EXPECT_EQ(inject(flow), FilterNewFlowVerdict::drop());
    auto record = access->record(flow.identifier);
    EXPECT_EQ(record->stage, "identityChanged");
    EXPECT_TRUE(record->reason.ends_with("fallback applied (Block)."));
}

TEST_F(CoreTest, FirstFlowAfterMidnightStartsANewDay) {
    // Yesterday's counters with non-zero values: the 9 and the 4 must both disappear, which shows
    // that the whole set is replaced.
    Counters old = Counters::freshDay(Date{dispatcher.clock().now()} - 86400.0);
    old.allowedToday = 9;
    old.dnsQueriesToday = 4;
    access->setCounters(old);
    inject(flowTo(unsignedApp("git"), "198.51.100.40"));
    const Counters now = access->counters();
    // The reset comes before the counting. The other way round, this flow would be wiped out too
    // and the result would be 0.
    EXPECT_EQ(now.allowedToday, 1);
    EXPECT_EQ(now.dnsQueriesToday, 0);
    EXPECT_EQ(now.dayStart, startOfLocalDay(Date{dispatcher.clock().now()}));
}

TEST_F(CoreTest, MakerTunnelFlowsCountAsComponentFlows) {
    auto tunnel = makerApp("net.velmoravpn.vpn.tunnel",
                           "/Applications/VelmoraVPN.app/Contents/PlugIns/Tunnel.appex/T");
    inject(flowTo(tunnel, "93.184.216.34"));
    auto component = access->component("net.velmoravpn.vpn.tunnel");
    ASSERT_TRUE(component);
    EXPECT_EQ(component->openFlows, 1);
    EXPECT_EQ(component->name, "WireGuard tunnel");

    // Moves the clock so that the second flow's time differs from the first and a change of
    // lastSeen can be noticed.
    dispatcher.advance(5);
    inject(flowTo(tunnel, "192.168.1.1"));
    component = access->component("net.velmoravpn.vpn.tunnel");
    EXPECT_EQ(component->openFlows, 1);
    EXPECT_EQ(component->lastSeen, Date{dispatcher.clock().now()});

    inject(
        flowTo(makerApp("net.velmoravpn.firewall.app", "/Applications/FW.app/x"), "93.184.216.34"));
    // The maker's signature alone does not make a component: this app does not run from an
    // extension path and gets no entry.
    EXPECT_FALSE(access->component("net.velmoravpn.firewall.app"));
}

TEST_F(CoreTest, ActiveProfileOverridesReachTheEngine) {
    access->editPolicy([](Policy& p) {
        p.profilesEnabled = true;
        for (auto& profile : p.profiles) {
            if (profile.id == "home") profile.killSwitch = KillSwitchMode::strict;
        }
    });
    access->setNetworkProfile("home");
    auto flow = flowTo(unsignedApp("browser"), "93.184.216.34");
    EXPECT_EQ(inject(flow), FilterNewFlowVerdict::drop());
    EXPECT_EQ(access->record(flow.identifier)->stage, "killSwitch");
    // The override shows in the verdict while the stored setting stays off, so leaving the network
    // also leaves the kill switch behind.
    EXPECT_EQ(access->policy().settings.killSwitch, KillSwitchMode::off);
}

}  // namespace
}  // namespace velmora
