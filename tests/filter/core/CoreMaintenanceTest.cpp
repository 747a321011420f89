// The maintenance tick: expiries, unused DNS servers, ageing and the cap of the live records,
// and the hourly history prune.

#include "tests/filter/core/CoreStateTest.hpp"

namespace velmora {
namespace {

// The tick is called directly and the clock stands still, so the tick's time is exactly t and the
// limits can be tested to the second.
TEST_F(CoreStateTest, TickRemovesWhatHasExpiredByNowAndKeepsWhatExpiresLater) {
    const Date t = now();
    FirewallRule due;
    // A rule that expires at this very moment is already due, while the one at t + 1 stays.
    due.expires = t;
    FirewallRule later;
    later.expires = t + 1;
    FirewallRule permanent;
    DomainEntry expiredEntry;
    expiredEntry.domain = "old.example";
    expiredEntry.expires = t - 10;
    DomainEntry blockEntry = expiredEntry;  // the block list is not touched
    access->editPolicy([&](Policy& p) {
        p.rules = {due, later, permanent};
        p.settings.rulesPausedUntil = t;
        p.dns.allowList = {expiredEntry};
        p.dns.blockList = {blockEntry};
    });
    // The marks are cleared after the edit, so those found later were set by the tick.
    probe->clearMarkers();

    core->tick();
    const Policy after = probe->policy();
    ASSERT_EQ(after.rules.size(), 2u);
    EXPECT_EQ(after.rules[0].id, later.id);
    EXPECT_EQ(after.settings.rulesPausedUntil, std::nullopt);
    EXPECT_TRUE(after.dns.allowList.empty());
    EXPECT_EQ(after.dns.blockList.size(), 1u);
    EXPECT_EQ(after.modified, t);
    EXPECT_TRUE(probe->policyDirty());
    EXPECT_TRUE(probe->dnsDirty());
    // The tick also writes the changed policy to disk. Otherwise a restart would bring the expired
    // entries back.
    EXPECT_EQ(probe->savedPolicy(dir.path())->modified, t);

    // The next delta carries both the policy and the DNS status.
    dispatcher.advance(1);
    auto deltas = recorder.take();
    ASSERT_FALSE(deltas.empty());
    EXPECT_TRUE(deltas.back().policy.has_value());
    EXPECT_TRUE(deltas.back().dns.has_value());
}

TEST_F(CoreStateTest, APauseWithoutEndAndAQuietTickLeaveThePolicyAlone) {
    // A pause until the distant future has no end in practice, so the tick must not lift it.
    access->editPolicy([](Policy& p) { p.settings.rulesPausedUntil = Date::distantFuture(); });
    const Policy before = probe->policy();
    probe->clearMarkers();
    core->tick();
    EXPECT_EQ(probe->policy(), before);
    // An unchanged policy must not be marked, or a quiet tick would send it to the clients again.
    EXPECT_FALSE(probe->policyDirty());
}

// The limit itself counts as unused: 600 seconds is dropped and 599 is kept.
TEST_F(CoreStateTest, TickDropsUpstreamServersUnusedFor600Seconds) {
    probe->useUpstream("9.9.9.9", now() - 599);
    probe->useUpstream("1.1.1.1", now() - 600);
    core->tick();
    EXPECT_EQ(access->upstreamUse("9.9.9.9"), now() - 599);
    EXPECT_EQ(access->upstreamUse("1.1.1.1"), std::nullopt);
}

// Both limits are exclusive: a closed record leaves after more than 300 seconds and a pending one
// after more than 90. An open allowed record does not age out, however old it is.
TEST_F(CoreStateTest, TickAgesClosedAndUnansweredRecords) {
    const Date t = now();
    // Both closed records start at the same time, so the difference in outcome shows that the age
    // runs from the close.
    const auto closed300 = record(Verdict::blocked, t - 400, t - 300);
    const auto closed301 = record(Verdict::blocked, t - 400, t - 301);
    const auto pending91 = record(Verdict::pending, t - 91);
    const auto pending90 = record(Verdict::pending, t - 90);
    const auto openAllowed = record(Verdict::allowed, t - 100000);
    for (const auto& r : {closed300, closed301, pending91, pending90, openAllowed})
        probe->putLive(r);
    probe->clearMarkers();

    core->tick();
    EXPECT_TRUE(probe->isLive(closed300.id));
    EXPECT_FALSE(probe->isLive(closed301.id));
    EXPECT_FALSE(probe->isLive(pending91.id));
    EXPECT_TRUE(probe->isLive(pending90.id));
    EXPECT_TRUE(probe->isLive(openAllowed.id));
    auto removed = probe->removedIDs();
    // Sorted on both sides because the test does not depend on the order in which records are
    // removed.
    std::sort(removed.begin(), removed.end());
    std::vector<UUID> expected{closed301.id, pending91.id};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);

    dispatcher.advance(1);
    auto deltas = recorder.take();
    // Both removals travel together in one delta.
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_EQ(deltas[0].removed.size(), 2u);
}

TEST_F(CoreStateTest, TheCapEvictsTheOldestAndWritesTheOpenOnesOnceClosedAtTheTick) {
    const Date t = now();
    std::vector<ConnectionRecord> oldest;
    for (int i = 0; i < 3005; ++i) {
        auto r = record(i % 2 == 0 ? Verdict::allowed : Verdict::blocked, t - 10000 + i);
        // Closed 10 seconds ago is well within the 300 second limit, so these records can leave
        // through the cap but not through age.
        if (r.verdict == Verdict::blocked) r.closedAt = t - 10;  // closed, written before
        // Start and last activity rise together, so the first five are the oldest by either
        // measure.
        r.lastActivity = t - 10000 + i;
        if (i < 5) oldest.push_back(r);
        probe->putLive(r);
    }
    core->tick();
    // 3005 records against a cap of 3000 leaves five to evict, i = 0 to 4. Of these 0, 2 and 4 are
    // open, while 1 and 3 are closed.
    EXPECT_EQ(probe->liveCount(), 3000u);
    for (const auto& r : oldest) EXPECT_FALSE(probe->isLive(r.id));
    // Three of the five were open: each is written once, closed at the tick's time.
    EXPECT_EQ(historyConnections(), 3);
    // The count is now exactly at the cap, so a second tick evicts nothing and writes no row
    // again.
    core->tick();
    EXPECT_EQ(historyConnections(), 3);
}

TEST_F(CoreStateTest, TheFirstTickPrunesAndTheNextPruneWaitsAnHour) {
    // This call comes outside the timer, whose own ticks fall at 10 s, 40 s and so on, every 30 s.
    core->tick();
    const Date first = now();
    EXPECT_EQ(probe->lastPrune(), first);
    // The last timer tick before this point is at 3580 s, still short of an hour. The next, at 10
    // + 120 * 30 = 3610 s, is the first that may prune.
    dispatcher.advance(3600);  // the timer's ticks up to here lie within the hour
    EXPECT_EQ(probe->lastPrune(), first);
    dispatcher.advance(10);  // the tick at 3610 s
    const Date second = probe->lastPrune();
    EXPECT_EQ(second, first + 3610);
    // That reaches 5410 s, while the hour after the second prune ends at 7210 s.
    dispatcher.advance(1800);
    EXPECT_EQ(probe->lastPrune(), second);
}

TEST_F(CoreStateTest, TheTimersFireOnScheduleAndTheStartIsLogged) {
    testing::TempDirectory otherDir;
    // The capture has to exist before the core is created, because the start line is logged during
    // creation.
    ScopedLogCapture logs;
    // A second core on its own clock, so that the times below count from its creation. The
    // dispatcher and the clients are declared before it and therefore outlive it.
    ManualDispatcher own;
    RecordingClients apps2;
    auto other = FirewallCore::create(apps.environment(own, otherDir.path(), apps2));
    EXPECT_TRUE(logs.sink().contains(LogLevel::info, "core started, health running, 0 rules"));
    CoreStateProbe otherProbe(*other);
    own.advance(0.9);
    EXPECT_TRUE(apps2.take().empty());
    own.advance(0.1);
    EXPECT_EQ(apps2.take().size(), 1u) << "the first push carries the VPN, network and DNS status";
    own.advance(8.9);
    // A time before zero means that no prune has happened yet. The clock stands at 9.9 s here.
    EXPECT_LT(otherProbe.lastPrune(), Date{0});
    own.advance(0.1);
    EXPECT_EQ(otherProbe.lastPrune(), Date{own.clock().now()}) << "first tick at 10 s";
    // Make the next tick observable: a record closed long ago leaves at the second tick.
    ConnectionRecord stale;
    stale.id = UUID::random();
    stale.closedAt = Date{own.clock().now()} - 1000;
    // Added after the first tick, so the second is the earliest that can remove it.
    otherProbe.putLive(stale);
    // 29.9 s after the tick at 10 s is still too early. The last 0.1 s brings the clock to 40 s.
    own.advance(29.9);
    EXPECT_TRUE(otherProbe.isLive(stale.id));
    own.advance(0.1);
    EXPECT_FALSE(otherProbe.isLive(stale.id)) << "second tick 30 s after the first";
}

}  // namespace
}  // namespace velmora
