// Snapshots with their limits and orderings, and the live deltas the change markers make.

#include "tests/filter/core/CoreStateTest.hpp"

namespace velmora {
namespace {

// Activity times run from t - 2000 for i = 0 to t - 1 for i = 1999. The newest 1500 are therefore
// i = 1999 down to 500, which gives the last connection t - 1500 and the last app app500.
TEST_F(CoreStateTest, SnapshotCarriesTheNewest1500ConnectionsAndApps) {
    const Date t = now();
    for (int i = 0; i < 2000; ++i) {
        // The records share one start time, so their order can come only from the last activity
        // set on the next line.
        auto r = record(Verdict::allowed, t - 5000);
        r.lastActivity = t - 2000 + i;
        probe->putLive(r);
        AppProfile profile;
        profile.identity.key = "app" + std::to_string(i);
        profile.lastSeen = t - 2000 + i;
        probe->putProfile(profile);
    }
    FilterSnapshot snap = core->snapshot();
    ASSERT_EQ(snap.connections.size(), 1500u);
    EXPECT_EQ(snap.connections.front().lastActivity, t - 1);
    EXPECT_EQ(snap.connections.back().lastActivity, t - 1500);
    EXPECT_TRUE(std::is_sorted(
        snap.connections.begin(), snap.connections.end(),
        [](const auto& a, const auto& b) { return a.lastActivity > b.lastActivity; }));
    ASSERT_EQ(snap.apps.size(), 1500u);
    EXPECT_EQ(snap.apps.front().key(), "app1999");
    EXPECT_EQ(snap.apps.back().key(), "app500");
    // No info file beside the test program: the fallbacks in their form.
    EXPECT_EQ(snap.extensionVersion, "1.0 (1)");
    EXPECT_EQ(snap.policy, probe->policy());
    EXPECT_EQ(snap.health, ProviderHealth::running);
}

TEST_F(CoreStateTest, DNSStatusFollowsTheProxyAndTheActiveProfile) {
    for (int i = 0; i < 6; ++i) probe->useUpstream("10.0.0." + std::to_string(i), now() - 60 + i);
    access->editPolicy([](Policy& p) {
        p.dns.enabled = true;
        p.profiles[2].dnsFiltering = false;  // public
    });
    // Filtering is reported only when the setting, the running proxy and the active profile agree.
    // The test turns these on and off one after another.
    EXPECT_FALSE(core->snapshot().dns.filtering) << "the proxy is not running";
    probe->setDNSProxyRunning(true);
    DNSStatus dns = core->snapshot().dns;
    EXPECT_TRUE(dns.filtering);
    EXPECT_EQ(dns.upstream,
              (std::vector<std::string>{"10.0.0.5", "10.0.0.4", "10.0.0.3", "10.0.0.2"}));
    core->interfacesChanged(onNetwork("aa:bb:cc:dd:ee:ff"));  // a new network: public
    EXPECT_FALSE(core->snapshot().dns.filtering);
}

TEST_F(CoreStateTest, AQuietSecondSendsNothingEvenWhenCountersMoved) {
    dispatcher.advance(1);
    // Taking the deltas also empties the recorder, so later checks see new pushes only.
    ASSERT_EQ(recorder.take().size(), 1u);  // the first push: VPN, network and DNS status
    Counters moved = access->counters();
    moved.allowedToday += 5;
    access->setCounters(moved);
    // Changed counters alone set no marker, so five seconds pass without a delta. They go out with
    // the next delta that has another cause, here the new live record.
    dispatcher.advance(5);
    EXPECT_TRUE(recorder.take().empty());

    probe->putLive(record(Verdict::allowed, now()));
    dispatcher.advance(1);
    auto deltas = recorder.take();
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_EQ(deltas[0].updated.size(), 1u);
    EXPECT_EQ(deltas[0].counters.allowedToday, moved.allowedToday) << "counters travel along";
    EXPECT_FALSE(deltas[0].policy || deltas[0].network || deltas[0].dns ||
                 deltas[0].velmoraComponents || deltas[0].dnsEvents);
}

TEST_F(CoreStateTest, ARecordUpdatedAndDroppedInOneSecondIsOnlyRemoved) {
    dispatcher.advance(1);
    recorder.take();
    // The record closed 400 seconds ago, long enough for the tick to drop it from the live ones.
    auto r = record(Verdict::blocked, now() - 1000, now() - 400);
    probe->putLive(r);
    // Tick before the next push, so that the record is marked as updated and as removed within one
    // delta. Sending both would make an app add a record that is already gone.
    core->tick();
    dispatcher.advance(1);
    auto deltas = recorder.take();
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_TRUE(deltas[0].updated.empty());
    EXPECT_EQ(deltas[0].removed, std::vector<UUID>{r.id});
}

// Record changes made while no app is connected are thrown away at each push, so sixty seconds of
// them do not pile up. The policy, network and DNS flags stay set and bring their current state to
// the first app that connects.
TEST_F(CoreStateTest, WithoutAppsChangesAreDroppedButTheFlagsWaitForTheFirstApp) {
    recorder.connected = 0;
    for (int second = 0; second < 60; ++second) {
        auto r = record(Verdict::allowed, now());
        probe->putLive(r);
        if (second == 30) {
            core->tick();  // and the record leaves again later
            core->interfacesChanged(onNetwork("aa:bb:cc:dd:ee:ff"));  // network, policy flags
            core->perform(FilterCommand{FilterCommand::SetDNS{DNSSettings{}}});  // DNS flag
        }
        dispatcher.advance(1);
    }
    EXPECT_TRUE(recorder.take().empty());
    recorder.connected = 1;
    dispatcher.advance(1);
    auto deltas = recorder.take();
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_TRUE(deltas[0].updated.empty());
    EXPECT_TRUE(deltas[0].removed.empty());
    EXPECT_TRUE(deltas[0].appsChanged.empty());
    EXPECT_TRUE(deltas[0].policy.has_value());
    EXPECT_TRUE(deltas[0].network.has_value());
    EXPECT_TRUE(deltas[0].dns.has_value());
    // A flag that survived its own delta would be sent again in this second.
    dispatcher.advance(1);
    EXPECT_TRUE(recorder.take().empty()) << "every marker was cleared by the delta";
}

TEST_F(CoreStateTest, DeltaCarriesAppsAndDNSEventsAndSkipsWhatIsGone) {
    dispatcher.advance(1);
    recorder.take();
    AppProfile profile;
    profile.identity.key = "known";
    probe->putProfile(profile);
    // The markers hold keys and identifiers that are looked up when the delta is built. One app
    // key has no profile and the connection is not live, so both are left out without stopping the
    // rest.
    probe->markForDelta({"known", "unknown"}, UUID::random(), "example.com");  // id not live
    dispatcher.advance(1);
    auto deltas = recorder.take();
    ASSERT_EQ(deltas.size(), 1u);
    ASSERT_EQ(deltas[0].appsChanged.size(), 1u);
    EXPECT_EQ(deltas[0].appsChanged[0].key(), "known");
    EXPECT_TRUE(deltas[0].updated.empty());
    ASSERT_TRUE(deltas[0].dnsEvents.has_value());
    EXPECT_EQ(deltas[0].dnsEvents->at(0).name, "example.com");
    // The component list is sent although it is empty: a present but empty list is a state, while
    // an absent one means no change.
    ASSERT_TRUE(deltas[0].velmoraComponents.has_value());
    EXPECT_TRUE(deltas[0].velmoraComponents->empty());
}

}  // namespace
}  // namespace velmora
