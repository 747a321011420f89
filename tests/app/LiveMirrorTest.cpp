// The mirror fed recorded snapshots and deltas, and the throughput series it feeds.
#include <gtest/gtest.h>

#include "app/core/LiveMirror.hpp"
#include "support/ModelFixtures.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;
using fx::kNow;

// Owns the state and throughput window that mergeDelta changes, and records each notice in its own
// container, so a test can merge several deltas in turn and check what was announced. The
// callbacks capture this, so a Mirror has to stay where it was built: a copy's callbacks would
// still write to the first object.
struct Mirror {
    AppState state = AppState::initial(kNow);
    ThroughputWindow throughput;
    std::vector<ConnectionRecord> decided;
    std::vector<std::pair<std::string, NewAppMode>> newApps;
    std::vector<std::string> changedApps;
    std::vector<std::optional<NetworkProfile>> newNetworks;
    int vpnConnected = 0;
    MirrorNotices notices{
        [this](const ConnectionRecord& r) { decided.push_back(r); },
        [this](const AppProfile& p, NewAppMode m) { newApps.emplace_back(p.key(), m); },
        [this](const AppProfile& p) { changedApps.push_back(p.key()); },
        [this](const NetworkStatus&, const std::optional<NetworkProfile>& p) {
            // Keeps the optional as it was passed, so a notice without a profile still counts, as
            // an empty entry.
            newNetworks.push_back(p);
        },
        [this] { ++vpnConnected; }};

    FieldSet merge(const LiveDelta& d) { return mergeDelta(state, d, throughput, notices); }
};

TEST(LiveMirror, SnapshotReplacesEverythingWhole) {
    Mirror m;
    // Entries held before the snapshot, so that the exact sizes below tell a replacement from a
    // merge.
    m.state.connections[fx::uuidFor(999, 1)] = fx::record(999);
    m.state.apps["stale"] = fx::app(999);
    // 320 events is more than the 300 that merged deltas may leave, which shows that the bound
    // belongs to merging and not to snapshots.
    const auto snapshot = fx::snapshot({.apps = 4, .connections = 10, .dnsEvents = 320});
    const FieldSet changed = applySnapshot(m.state, snapshot);
    EXPECT_EQ(m.state.connections.size(), 10u);
    EXPECT_EQ(m.state.apps.size(), 4u);
    EXPECT_EQ(m.state.apps.count("stale"), 0u);  // a lost app leaves the mirror
    EXPECT_EQ(m.state.dnsEvents.size(), 320u);   // taken as it comes, unbounded
    EXPECT_EQ(m.state.extensionVersion, "1.0 (1)");
    EXPECT_EQ(m.state.network, snapshot.network);
    EXPECT_TRUE(changed.contains(ModelField::connections));
    EXPECT_TRUE(changed.contains(ModelField::policy));
    // The toast isn't part of a snapshot, so a snapshot must not report it as changed.
    EXPECT_FALSE(changed.contains(ModelField::toast));
}

TEST(LiveMirror, QuietSecondChangesOnlyTheConnectionsOnce) {
    Mirror m;
    const auto snapshot = fx::snapshot();
    applySnapshot(m.state, snapshot);
    const AppState before = m.state;
    // The delta is built from the snapshot's own counters and VPN status, so both compare equal to
    // what is held and neither is marked as changed.
    const FieldSet changed = m.merge(fx::quietDelta(snapshot.counters, snapshot.vpn));
    FieldSet only;
    only.add(ModelField::connections);
    // Accepts no changed field but connections; the cast prints the number of an offending field,
    // as an enum class has no text of its own.
    changed.forEach([&](ModelField f) { EXPECT_TRUE(only.contains(f)) << static_cast<int>(f); });
    EXPECT_EQ(m.state.connections, before.connections);
    EXPECT_EQ(m.state.policy, before.policy);
    EXPECT_TRUE(m.decided.empty());
    // applySnapshot isn't given the throughput window, so bytes that came with the snapshot never
    // count as traffic of the current second.
    EXPECT_EQ(m.throughput.pendingDown, 0u);
}

TEST(LiveMirror, RecordsCountBytesOnceAndNotifyOnVerdicts) {
    Mirror m;
    LiveDelta d = fx::quietDelta();
    // A record not held before adds its whole count, here 5000 in and 700 out, and is announced
    // even while its verdict is pending.
    d.updated.push_back(fx::record(1, {.verdict = Verdict::pending, .bytesIn = 5000,
                                       .bytesOut = 700}));
    m.merge(d);
    EXPECT_EQ(m.throughput.pendingDown, 5000u);
    EXPECT_EQ(m.throughput.pendingUp, 700u);
    ASSERT_EQ(m.decided.size(), 1u);

    d.updated[0].bytesIn = 6000;  // same verdict, more bytes: the difference only
    m.merge(d);
    // 5000 held and 6000 arriving adds 1000, so 6000 are pending; adding the whole count again
    // would give 11000.
    EXPECT_EQ(m.throughput.pendingDown, 6000u);
    EXPECT_EQ(m.decided.size(), 1u);

    // The step from pending to blocked is what calls the notice a second time; the fall in bytes
    // has no part in it.
    d.updated[0].verdict = Verdict::blocked;
    d.updated[0].bytesIn = 10;  // a count that went down adds nothing
    m.merge(d);
    EXPECT_EQ(m.throughput.pendingDown, 6000u);
    ASSERT_EQ(m.decided.size(), 2u);
    EXPECT_EQ(m.decided[1].verdict, Verdict::blocked);
    // The lower count is stored although it added nothing to the throughput, so the held record
    // always follows the latest delta.
    EXPECT_EQ(m.state.connections.at(fx::uuidFor(1, 1)).bytesIn, 10u);

    LiveDelta gone = fx::quietDelta();
    gone.updated.push_back(fx::record(2));
    // Record 2 arrives in this same delta, record 1 is held from before, and 77 was never held, so
    // its removal must pass without effect. Updates have to be applied before removals, or record
    // 2 would stay.
    gone.removed = {fx::uuidFor(2, 1), fx::uuidFor(1, 1), fx::uuidFor(77, 1)};
    m.merge(gone);
    EXPECT_TRUE(m.state.connections.empty());  // updated and removed at once: removed
}

// The notices follow a change against the held profile: needsReview or identityChanged has to be
// set now and not before. An app that isn't held counts as having neither flag, so one that
// arrives already flagged is announced.
TEST(LiveMirror, AppsNotifyOnTheirFirstReviewAndChange) {
    Mirror m;
    AppProfile seen = fx::app(1);
    seen.needsReview = true;
    // With no apps from the fixture, the profile added below is the only one held.
    FilterSnapshot s = fx::snapshot({.apps = 0, .connections = 0});
    s.apps.push_back(seen);
    applySnapshot(m.state, s);

    LiveDelta d = fx::quietDelta(s.counters);
    d.appsChanged.push_back(seen);  // already under review when first seen: nothing
    AppProfile fresh = fx::app(2);
    fresh.needsReview = true;
    fresh.identityChanged = true;
    d.appsChanged.push_back(fresh);
    EXPECT_TRUE(m.merge(d).contains(ModelField::apps));
    EXPECT_EQ(m.newApps,
              (std::vector<std::pair<std::string, NewAppMode>>{
                  {fresh.key(), NewAppMode::allowAndNotify}}));
    EXPECT_EQ(m.changedApps, std::vector<std::string>{fresh.key()});
    // The first merge stored the profile with both flags set, so the same delta now finds nothing
    // that turned on.
    m.merge(d);  // sent twice: once only
    EXPECT_EQ(m.newApps.size(), 1u);
    EXPECT_EQ(m.changedApps.size(), 1u);
    EXPECT_FALSE(m.merge(fx::quietDelta(s.counters)).contains(ModelField::apps));
}

TEST(LiveMirror, NewAppNoticeCarriesTheModeOnThisNetworkBeforeTheDeltasPolicy) {
    Mirror m;
    FilterSnapshot s = fx::snapshot({.apps = 0, .connections = 0});
    // Block differs from the mode that the previous test sees, so the check can tell which policy
    // the notice read.
    s.policy.profiles[0].newAppMode = NewAppMode::block;  // home, the current network's profile
    applySnapshot(m.state, s);
    LiveDelta d = fx::quietDelta(s.counters);
    AppProfile fresh = fx::app(5);
    fresh.needsReview = true;
    d.appsChanged.push_back(fresh);
    d.policy = Policy::defaults();  // arrives with the delta, applies after the notice
    // The app's notice has to go out while the held policy is still in place. With the policy
    // written first, the notice would carry the mode of the defaults instead of block.
    m.merge(d);
    ASSERT_EQ(m.newApps.size(), 1u);
    EXPECT_EQ(m.newApps[0].second, NewAppMode::block);
    EXPECT_EQ(m.state.policy, Policy::defaults());
}

TEST(LiveMirror, CountersVPNComponentsAndDNSStatusOnlyWhenTheyDiffer) {
    Mirror m;
    // Starts from the mirror's own counters, so that only the fields set below can differ.
    LiveDelta d = fx::quietDelta(m.state.counters);
    d.vpn.state = VPNLinkState::connected;
    d.vpn.evidence = {"The VelmoraVPN app reported Connected"};
    d.velmoraComponents = std::vector<VelmoraComponent>{{"net.velmoravpn.tunnel", "Tunnel"}};
    d.dns = m.state.dns;  // same as held: not written
    FieldSet changed = m.merge(d);
    EXPECT_TRUE(changed.contains(ModelField::vpn));
    EXPECT_FALSE(changed.contains(ModelField::counters));
    EXPECT_FALSE(changed.contains(ModelField::dns));
    EXPECT_TRUE(changed.contains(ModelField::components));
    // The notice belongs to the move into connected; merging the same status again leaves the
    // count at 1.
    EXPECT_EQ(m.vpnConnected, 1);
    EXPECT_FALSE(m.merge(d).contains(ModelField::vpn));  // equal: nothing
    EXPECT_EQ(m.vpnConnected, 1);

    d.counters.blockedToday = 3;
    // One differing member is enough for the whole status to count as changed. The optional was
    // filled above, so it can be dereferenced here.
    d.dns->blockedToday = 2;
    changed = m.merge(d);
    EXPECT_TRUE(changed.contains(ModelField::counters));
    EXPECT_TRUE(changed.contains(ModelField::dns));
    EXPECT_EQ(m.state.counters.blockedToday, 3);
}

// A notice needs both a fingerprint other than the held one and a network marked as new. The steps
// below drop one condition at a time.
TEST(LiveMirror, NetworksNotifyOnlyWhenANewFingerprintArrives) {
    Mirror m;
    LiveDelta d = fx::quietDelta(m.state.counters);
    d.network = fx::network("gw:aa:bb:cc:dd:ee:02", true, "public");
    m.merge(d);  // from no fingerprint to a new one
    ASSERT_EQ(m.newNetworks.size(), 1u);
    ASSERT_TRUE(m.newNetworks[0]);
    EXPECT_EQ(m.newNetworks[0]->id, "public");

    d.network->networkName = "Renamed";
    d.network->profileID = "work";  // same fingerprint: stored, no notice
    EXPECT_TRUE(m.merge(d).contains(ModelField::network));
    EXPECT_EQ(m.state.network.profileID, "work");
    EXPECT_EQ(m.newNetworks.size(), 1u);

    // The fingerprint differs, but the false marks the network as not new, so it is stored without
    // a notice.
    d.network = fx::network("gw:aa:bb:cc:dd:ee:03", false);  // known network
    m.merge(d);
    EXPECT_EQ(m.newNetworks.size(), 1u);
    // The network is new and its fingerprint differs, so the notice goes out even though no
    // profile can be found for it; the receiver has to cope with an empty one.
    d.network = fx::network("gw:aa:bb:cc:dd:ee:04", true, "gone");
    m.merge(d);
    ASSERT_EQ(m.newNetworks.size(), 2u);
    EXPECT_FALSE(m.newNetworks[1]);  // the profile named is not in the policy
}

TEST(LiveMirror, DNSEventsMergeWithoutRepeatsAndKeepTheNewest300) {
    Mirror m;
    applySnapshot(m.state, fx::snapshot({.dnsEvents = 290}));
    LiveDelta d = fx::quietDelta(m.state.counters);
    // Events 285 to 289 are held already, so 290 + 20 = 310 would remain. Dropping the 10 oldest
    // leaves 10 to 309.
    d.dnsEvents = fx::dnsEvents(285, 25);  // 5 already held, 20 new
    EXPECT_TRUE(m.merge(d).contains(ModelField::dnsEvents));
    ASSERT_EQ(m.state.dnsEvents.size(), 300u);
    EXPECT_EQ(m.state.dnsEvents.front().id, fx::dnsEvent(10).id);  // the 10 oldest dropped
    EXPECT_EQ(m.state.dnsEvents.back().id, fx::dnsEvent(309).id);

    // The delta brings events 1000 to 1449. Only the last 300 stay, so the front is 1150 and
    // nothing held before survives.
    d.dnsEvents = fx::dnsEvents(1000, 450);  // more than the bound in one delta
    m.merge(d);
    ASSERT_EQ(m.state.dnsEvents.size(), 300u);
    EXPECT_EQ(m.state.dnsEvents.front().id, fx::dnsEvent(1150).id);

    // A list that is present but empty isn't a change, so the field must not be reported.
    d.dnsEvents = std::vector<DNSEvent>{};
    EXPECT_FALSE(m.merge(d).contains(ModelField::dnsEvents));
}

TEST(LiveMirror, DeltasBeforeTheFirstSnapshotAreMergedThenReplaced) {
    Mirror m;
    // Nothing is held yet, and the mirror takes the delta all the same rather than waiting for a
    // snapshot.
    LiveDelta early = fx::trafficDelta(fx::snapshot(), 3);
    early.dnsEvents = fx::dnsEvents(0, 4);
    m.merge(early);
    EXPECT_EQ(m.state.connections.size(), 3u);
    EXPECT_EQ(m.state.dnsEvents.size(), 4u);
    // The snapshot brings one connection and no DNS events, so what was merged early doesn't add
    // to it.
    applySnapshot(m.state, fx::snapshot({.apps = 2, .connections = 1}));
    EXPECT_EQ(m.state.connections.size(), 1u);
    EXPECT_TRUE(m.state.dnsEvents.empty());
}

TEST(Throughput, FiveSecondMeanOfPerTickCounts) {
    ThroughputWindow w;
    // Both series start at full length, so each sample has to drop the oldest point as it adds the
    // newest.
    std::vector<double> down(kThroughputPoints, 0.0), up(kThroughputPoints, 0.0);
    w.pendingDown = 5000;
    sampleThroughput(w, down, up);
    // Sampling takes the pending bytes and sets them to zero, or the same bytes would count again
    // in the next tick.
    EXPECT_EQ(w.pendingDown, 0u);
    // Five samples in all: 5000 bytes, then four empty ticks. Each mean divides by 5 even before
    // five counts exist, so every one of the five newest points is 5000 / 5 = 1000.
    for (int i = 0; i < 4; ++i) sampleThroughput(w, down, up);
    ASSERT_EQ(down.size(), kThroughputPoints);
    for (std::size_t i = kThroughputPoints - 5; i < kThroughputPoints; ++i) {
        EXPECT_DOUBLE_EQ(down[i], 1000.0);
    }
    // The sixth sample pushes the 5000 out of the window, so the mean falls to 0.
    sampleThroughput(w, down, up);
    EXPECT_DOUBLE_EQ(down.back(), 0.0);
    EXPECT_EQ(up, std::vector<double>(kThroughputPoints, 0.0));
    EXPECT_EQ(w.rawDown.size(), kThroughputWindow);
}

TEST(Throughput, TheModelSamplesEverySecondFromStartUp) {
    testing::ModelHarness h;
    h.connectWith(fx::snapshot({.connections = 0}));
    h.link.pushDelta(fx::trafficDelta(fx::snapshot(), 0));
    LiveDelta d = fx::quietDelta();
    d.updated.push_back(fx::record(1, {.bytesIn = 5000}));
    h.link.pushDelta(d);
    // One second is one sample: 5000 / 5 = 1000.
    h.advance(1.0);
    EXPECT_DOUBLE_EQ(h.state().downSeries.back(), 1000.0);
    EXPECT_EQ(h.model->throughputWindow().pendingDown, 0u);
    // Five more samples make six, so the burst has left the window again.
    h.advance(5.0);
    EXPECT_DOUBLE_EQ(h.state().downSeries.back(), 0.0);
    EXPECT_EQ(h.state().downSeries.size(), kThroughputPoints);
}

}  // namespace
}  // namespace velmora
