/*
 * Tests EventStore, which collects connection and DNS records in memory, writes them to an SQLite
 * file in batches and answers history queries from it. Most tests share a fixture whose dispatcher
 * moves only when the test drives it, so flushes and replies happen at chosen moments. Records go
 * in through enqueue, ask returns a query's result, and rowsIn and rawSQL reach the same file over
 * their own connection to see or plant what the store would not show or write. The last two tests
 * do without the fixture: one uses real threads, the other has no database.
 */
#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <thread>

#include "filter/stores/EventStore.hpp"
#include "platform/base/Logger.hpp"
#include "tests/filter/stores/StoreFixture.hpp"

namespace velmora {
namespace {

struct EventStoreTest : ::testing::Test, testing::StoreFixture {
    // Built from members of the StoreFixture base, which are ready by then. The pointer lets a
    // test close the store and open it again on the same file.
    std::unique_ptr<EventStore> store = std::make_unique<EventStore>(directory, dispatcher);

    Date now() { return Date{dispatcher.clock().now()}; }

    // The times give a duration of 8 seconds from start to close, or 6 from start to last activity
    // when a test clears closedAt.
    ConnectionRecord record(std::string app, std::string host, Verdict verdict = Verdict::allowed) {
        ConnectionRecord r;
        r.appKey = app;
        r.appName = app + " name";
        r.remoteHost = host;
        r.remoteAddress = "93.184.216.34";
        r.remotePort = 443;
        r.verdict = verdict;
        r.scope = NetScope::internet;
        r.route = RouteKind::direct;
        r.reason = "Allowed by rule";
        r.stage = "userRule";
        r.startedAt = now() - 10;
        r.lastActivity = now() - 4;
        r.closedAt = now() - 2;
        r.bytesIn = 100;
        r.bytesOut = 50;
        return r;
    }

    // The callback writes to a local variable, so the dispatcher is run until idle before
    // returning. A reply that never comes is recorded as a failure, and an empty result is
    // returned so that the test can go on.
    HistoryResult ask(HistoryQuery q) {
        std::optional<HistoryResult> result;
        store->query(q, [&](HistoryResult r) {
            EXPECT_TRUE(store->queue().isCurrent());
            result = std::move(r);
        });
        dispatcher.runUntilIdle();
        EXPECT_TRUE(result.has_value());
        return result ? std::move(*result) : HistoryResult{};
    }

    static HistoryQuery kind(HistoryQueryKind k, std::int64_t limit = 100) {
        HistoryQuery q;
        q.kind = k;
        q.limit = limit;
        return q;
    }

    // Counts over a second connection, so it sees only committed rows and does not cause the flush
    // that a query would. A failed statement gives -1, which cannot pass for an empty table.
    std::int64_t rowsIn(const char* table) {
        auto db = SQLiteDatabase::open(file("history.sqlite"));
        auto count = db->prepare(std::string("SELECT COUNT(*) FROM ") + table);
        return count && count->step() ? count->columnInt64(0) : -1;
    }

    void rawSQL(const std::string& sql) {
        auto db = SQLiteDatabase::open(file("history.sqlite"));
        // A fatal assertion leaves only this helper; the calling test carries on after it.
        ASSERT_TRUE(db->execute(sql)) << sql;
    }
};

TEST_F(EventStoreTest, RowsAreWrittenByTheTwoSecondFlushAndReadBackWhole) {
    ConnectionRecord r = record("app.a", "example.com");
    r.closedAt.reset();  // duration runs to the last activity
    store->enqueue(r);
    // Just short of two seconds nothing may be written yet; the next 0.1 completes the interval.
    dispatcher.advance(1.9);
    EXPECT_EQ(rowsIn("events"), 0);
    dispatcher.advance(0.1);
    EXPECT_EQ(rowsIn("events"), 1);

    auto events = ask(kind(HistoryQueryKind::events)).events;
    ASSERT_EQ(events.size(), 1u);
    const HistoryEvent& e = events[0];
    EXPECT_EQ(e.time, r.startedAt);
    EXPECT_EQ(e.appKey, "app.a");
    EXPECT_EQ(e.appName, "app.a name");
    EXPECT_EQ(e.remoteHost, "example.com");
    EXPECT_EQ(e.remotePort, 443);
    EXPECT_EQ(e.scope, NetScope::internet);
    EXPECT_EQ(e.route, RouteKind::direct);
    EXPECT_EQ(e.verdict, Verdict::allowed);
    EXPECT_EQ(e.stage, "userRule");
    EXPECT_EQ(e.bytesIn, 100u);
    // Start at now - 10 and last activity at now - 4 make 6; a close time at now - 2 would have
    // made 8.
    EXPECT_DOUBLE_EQ(e.duration, 6.0);
}

// A batch longer than one multi-row insert: every row lands once, ids in hand-over order,
// and no value slides into a neighbour's place (optional fields alternate with NULL).
TEST_F(EventStoreTest, ALongBatchIsWrittenWholeInHandOverOrder) {
    // 131 rows: two groups of 64 and a remainder of three, so a shorter last batch is covered as
    // well.
    constexpr int kRows = 64 * 2 + 3;
    for (int i = 0; i < kRows; ++i) {
        ConnectionRecord r =
            record("app" + std::to_string(i), "h" + std::to_string(i) + ".example");
        // Start times one second apart make newest first the exact reverse of the hand-over order,
        // and a close i seconds later gives every row its own duration.
        r.startedAt = now() - 1000 + i;
        r.closedAt = r.startedAt + i;
        r.bytesIn = 1000 + i;
        r.bytesOut = 2000 + i;
        r.remotePort = 1 + i;
        // Odd rows leave out the optional fields, so a value bound one place off would land where
        // NULL is expected, or the reverse.
        if (i % 2) {
            r.remoteHost.reset();
            r.remotePort.reset();
            r.stage.reset();
        }
        store->enqueue(r);
        DNSEvent d;
        d.time = now() - 1000 + i;
        d.name = "n" + std::to_string(i) + ".example";
        d.qtype = "A";
        d.blocked = i % 3 == 0;
        if (i % 2) d.category = "ads_trackers";
        store->enqueue(d);
    }
    auto events = ask(kind(HistoryQueryKind::events, 5000)).events;  // newest first
    ASSERT_EQ(events.size(), static_cast<std::size_t>(kRows));
    for (int i = 0; i < kRows; ++i) {
        // Turns newest first back into hand-over order: row 0 is events[130]. The row before i is
        // therefore events[kRows - i], whose id must be one lower.
        const HistoryEvent& e = events[kRows - 1 - i];
        SCOPED_TRACE(i);
        if (i > 0) {
            EXPECT_EQ(e.id, events[kRows - i].id + 1);
        }
        EXPECT_EQ(e.time, now() - 1000 + i);
        EXPECT_EQ(e.appKey, "app" + std::to_string(i));
        EXPECT_EQ(e.bytesIn, 1000u + i);
        EXPECT_EQ(e.bytesOut, 2000u + i);
        EXPECT_DOUBLE_EQ(e.duration, i);
        EXPECT_EQ(e.remoteAddress, "93.184.216.34");
        if (i % 2) {
            EXPECT_EQ(e.remoteHost, std::nullopt);
            EXPECT_EQ(e.remotePort, std::nullopt);
            EXPECT_EQ(e.stage, std::nullopt);
        } else {
            EXPECT_EQ(e.remoteHost, "h" + std::to_string(i) + ".example");
            EXPECT_EQ(e.remotePort, 1 + i);
            EXPECT_EQ(e.stage, "userRule");
        }
    }
    auto dns = ask(kind(HistoryQueryKind::dns, 5000)).dnsEvents;
    ASSERT_EQ(dns.size(), static_cast<std::size_t>(kRows));
    for (int i = 0; i < kRows; ++i) {
        const DNSEvent& d = dns[kRows - 1 - i];
        SCOPED_TRACE(i);
        EXPECT_EQ(d.name, "n" + std::to_string(i) + ".example");
        EXPECT_EQ(d.blocked, i % 3 == 0);
        EXPECT_EQ(d.category, i % 2 ? std::optional<std::string>("ads_trackers") : std::nullopt);
    }
}

// A database from an earlier version keeps its rows. The indexes it may hold that the
// store no longer keeps up (the wide totals indexes, the destinations index, the index of
// every row's verdict) are dropped; the schema's app index comes back, and the blocked
// rows get their index of times.
TEST_F(EventStoreTest, IndexesLeftByEarlierVersionsAreReplaced) {
    store->enqueue(record("app.a", "a.example"));
    store->flushAndWait();
    // The store is closed before the schema is altered, so that the one opened below finds the old
    // indexes at its start.
    store.reset();
    rawSQL("DROP INDEX idx_events_app_ts");
    rawSQL("DROP INDEX idx_events_blocked_ts");
    rawSQL("CREATE INDEX idx_events_destinations ON events(direction)");
    rawSQL("CREATE INDEX idx_events_verdict_ts ON events(verdict, ts)");
    rawSQL("CREATE INDEX idx_events_app_totals ON events(app_key, ts, remote_host, "
           "remote_addr, bytes_in, bytes_out, verdict, app_name)");
    rawSQL("CREATE INDEX idx_events_destination_totals ON events(COALESCE(remote_host, "
           "remote_addr, 'Unknown'), direction, ts, remote_addr, verdict, bytes_in, bytes_out, "
           "scope, remote_host)");
    store = std::make_unique<EventStore>(directory, dispatcher);
    auto db = SQLiteDatabase::open(file("history.sqlite"));
    auto names = db->prepare(
        "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = "
        "'index' AND tbl_name = 'events' AND name NOT LIKE 'sqlite_%' ORDER BY name)");
    // The query joins the sorted index names into one string and skips SQLite's internal ones, so
    // a single comparison catches both a missing index and a leftover.
    ASSERT_TRUE(names && names->step());
    EXPECT_EQ(names->columnText(0), "idx_events_app_ts idx_events_blocked_ts idx_events_ts");
    EXPECT_EQ(ask(kind(HistoryQueryKind::events)).events.size(), 1u);
    // The blocked filter is read through the blocked rows' index, in time order.
    auto plan = db->prepare(
        "EXPLAIN QUERY PLAN SELECT id FROM events WHERE ts >= 0 AND verdict = 'blocked' "
        "ORDER BY ts DESC LIMIT 10");
    ASSERT_TRUE(plan && plan->step());
    // Column 3 of EXPLAIN QUERY PLAN holds the readable detail, which names the index in use. A
    // NULL there becomes an empty string and fails the check.
    EXPECT_NE(plan->columnText(3).value_or("").find("idx_events_blocked_ts"), std::string::npos);
}

TEST_F(EventStoreTest, QuerySeesRowsHandedOverJustBefore) {
    store->enqueue(record("app.a", "example.com"));
    DNSEvent dns;
    dns.time = now();
    dns.name = "ads.example";
    dns.qtype = "A";
    dns.blocked = true;
    dns.category = "ads_trackers";
    store->enqueue(dns);
    // No time has passed, so the two-second flush cannot have run; the query itself must bring in
    // the waiting rows.
    EXPECT_EQ(ask(kind(HistoryQueryKind::events)).events.size(), 1u);
    auto result = ask(kind(HistoryQueryKind::dns));
    ASSERT_EQ(result.dnsEvents.size(), 1u);
    EXPECT_EQ(result.dnsEvents[0].name, "ads.example");
    EXPECT_TRUE(result.dnsEvents[0].blocked);
    EXPECT_EQ(result.dnsEvents[0].category, "ads_trackers");
    EXPECT_EQ(result.dnsEvents[0].appName, std::nullopt);
    // A query fills only the list of its own kind, although an event row is stored as well.
    EXPECT_TRUE(result.events.empty() && result.appTotals.empty() && result.destinations.empty());
}

TEST_F(EventStoreTest, LimitsAreClampedPerKind) {
    // 6000 rows over 2100 apps exceed both caps, 5000 events and 2000 app totals. "app7" comes
    // from i = 7, 2107 and 4207, hence its three connections.
    for (int i = 0; i < 6000; ++i) {
        store->enqueue(record("app" + std::to_string(i % 2100), "h" + std::to_string(i)));
    }
    // Zero and negative limits are raised to 1, so they mean neither "nothing" nor "no limit".
    EXPECT_EQ(ask(kind(HistoryQueryKind::events, 0)).events.size(), 1u);
    EXPECT_EQ(ask(kind(HistoryQueryKind::events, 10000)).events.size(), 5000u);
    EXPECT_EQ(ask(kind(HistoryQueryKind::appTotals, 10000)).appTotals.size(), 2000u);
    EXPECT_EQ(ask(kind(HistoryQueryKind::destinations, -5)).destinations.size(), 1u);
    HistoryQuery one = kind(HistoryQueryKind::appTotals);
    one.appKey = "app7";
    auto totals = ask(one).appTotals;
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].connections, 3);
}

TEST_F(EventStoreTest, FiltersAndSearchTravelAsBoundValues) {
    store->enqueue(record("app.a", "alpha-beta.example"));
    store->enqueue(record("app.b", "zzz.example", Verdict::blocked));
    ConnectionRecord ks = record("app.c", "kill.example", Verdict::blocked);
    ks.stage = "killSwitch";
    ks.direction = FlowDirection::inbound;
    store->enqueue(ks);
    struct Case {
        std::function<void(HistoryQuery&)> set;
        std::size_t expected;
    };
    // A search of blanks filters nothing. " l%t " is trimmed to "l%t", which fits "alpha-beta"
    // from its l to its t and neither of the other rows. The two quoted SQL texts match no row
    // because they are compared as plain values.
    const Case cases[] = {
        {[](HistoryQuery&) {}, 3},
        {[](HistoryQuery& q) { q.search = "   "; }, 3},
        {[](HistoryQuery& q) { q.search = " l%t "; }, 1},  // "%" is a wildcard
        {[](HistoryQuery& q) { q.search = "ZZZ"; }, 1},    // ASCII letters ignore case
        {[](HistoryQuery& q) { q.search = "app.c name"; }, 1},
        {[](HistoryQuery& q) { q.search = "'; DROP TABLE events; --"; }, 0},
        {[](HistoryQuery& q) { q.onlyBlocked = true; }, 2},
        {[](HistoryQuery& q) { q.onlyKillSwitch = true; }, 1},
        {[](HistoryQuery& q) { q.direction = FlowDirection::inbound; }, 1},
        {[](HistoryQuery& q) { q.appKey = "app.b' OR '1'='1"; }, 0},
    };
    for (const auto& c : cases) {
        HistoryQuery q = kind(HistoryQueryKind::events);
        c.set(q);
        EXPECT_EQ(ask(q).events.size(), c.expected) << (q.search ? *q.search : "");
    }
    EXPECT_EQ(rowsIn("events"), 3);  // still there after the injection attempts
}

TEST_F(EventStoreTest, DNSQueryIgnoresConnectionFilters) {
    for (bool blocked : {true, false}) {
        DNSEvent e;
        e.time = now();
        e.name = blocked ? "blocked.example" : "fine.example";
        e.blocked = blocked;
        store->enqueue(e);
    }
    HistoryQuery q = kind(HistoryQueryKind::dns);
    q.onlyBlocked = true;
    q.appKey = "nobody";
    // Applied to DNS rows, onlyBlocked would leave one and the app key none, so getting both back
    // shows that they are ignored. The search below does apply.
    EXPECT_EQ(ask(q).dnsEvents.size(), 2u);
    q.search = "fine";
    EXPECT_EQ(ask(q).dnsEvents.size(), 1u);
}

TEST_F(EventStoreTest, TotalsGroupAndSumWithoutOverflowing) {
    auto big = record("app.big", "big.example");
    big.bytesIn = std::numeric_limits<std::uint64_t>::max();  // stored capped at the int64 top
    // Half of the uint64 maximum is exactly the int64 maximum, so this value is stored uncapped,
    // yet two such rows already exceed what an int64 sum can hold.
    big.bytesOut = std::numeric_limits<std::uint64_t>::max() / 2;
    store->enqueue(big);
    store->enqueue(big);
    store->enqueue(record("app.big", "other.example", Verdict::blocked));
    auto totals = ask(kind(HistoryQueryKind::appTotals)).appTotals;
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].connections, 3);
    EXPECT_EQ(totals[0].destinations, 2);
    EXPECT_EQ(totals[0].blocked, 1);
    // Only a lower bound is checked, which leaves room for a total that is capped or rounded, but
    // not for one that wrapped around.
    EXPECT_GE(totals[0].bytesIn,
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    EXPECT_GE(totals[0].bytesOut,
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));

    auto destinations = ask(kind(HistoryQueryKind::destinations)).destinations;
    ASSERT_EQ(destinations.size(), 2u);
    // big.example leads in connections, 2 to 1, and in bytes as well.
    EXPECT_EQ(destinations[0].destination, "big.example");
    EXPECT_EQ(destinations[0].connections, 2);
    EXPECT_EQ(destinations[0].address, "93.184.216.34");
    EXPECT_EQ(destinations[0].scope, NetScope::internet);
}

TEST_F(EventStoreTest, UnknownTextsReadAsTheirFallbacks) {
    store->flushAndWait();
    // Written past the store, because enqueue takes typed values and could not produce these
    // unknown words. The columns left out, such as the port, stay NULL.
    rawSQL(
        "INSERT INTO events(ts, app_key, app_name, direction, proto, verdict, scope, route, "
        "bytes_in) VALUES (" +
        std::to_string(now().secondsSince1970) +
        ", 'k', 'n', 'sideways', 'sctp', 'maybe', 'nowhere', 'warp', -5)");
    auto events = ask(kind(HistoryQueryKind::events)).events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].direction, FlowDirection::outbound);
    EXPECT_EQ(events[0].proto, FlowProtocol::other);
    EXPECT_EQ(events[0].verdict, Verdict::allowed);
    EXPECT_EQ(events[0].scope, NetScope::unknown);
    EXPECT_EQ(events[0].route, RouteKind::unknown);
    // The stored -5 must read as 0; a plain conversion to unsigned would turn it into a number
    // near 2^64.
    EXPECT_EQ(events[0].bytesIn, 0u);
    EXPECT_EQ(events[0].remotePort, std::nullopt);
}

TEST_F(EventStoreTest, PruneDropsOldRowsAndKeepsTheNewestIds) {
    auto old = record("app.old", "old.example");
    old.startedAt = now() - 2 * 86400;
    store->enqueue(old);
    store->enqueue(record("app.new", "new.example"));
    // Taken literally, zero days would also remove the new row, which started ten seconds ago.
    store->prune(0);  // as for one day
    dispatcher.runUntilIdle();
    auto events = ask(kind(HistoryQueryKind::events)).events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].appKey, "app.new");

    // One recursive statement adds 500010 rows to the one that is left. All are too recent for the
    // 30-day limit, so only the cap on the row count can bring 500011 down to 500000.
    rawSQL(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500010) "
        "INSERT INTO events(ts, app_key, app_name) SELECT " +
        std::to_string(now().secondsSince1970) + ", 'bulk', 'bulk' FROM n");
    store->prune(30);
    dispatcher.runUntilIdle();
    EXPECT_EQ(rowsIn("events"), 500000);
}

TEST_F(EventStoreTest, ClearDropsWrittenAndPendingRows) {
    store->enqueue(record("app.a", "a.example"));
    store->flushAndWait();
    // At the clear, app.a is already in the file while app.b still waits in memory; both have to
    // go.
    store->enqueue(record("app.b", "b.example"));
    store->clear();
    store->enqueue(record("app.c", "c.example"));  // handed over after the clear: kept
    // Long enough for the two-second flush to write whatever is still pending.
    dispatcher.advance(4);
    auto events = ask(kind(HistoryQueryKind::events)).events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].appKey, "app.c");
}

TEST_F(EventStoreTest, AFlushWaitingAheadOfAClearLeavesRowsHandedOverAfterItAlone) {
    store->enqueue(record("app.a", "a.example"));
    // Nothing runs until the dispatcher is driven, so this flush executes before the clear but
    // after app.c has been handed over. Even if it takes app.c along, the clear may remove only
    // what was handed over before it.
    store->queue().async([this] { store->flush(); });  // as the timer's flush, already waiting
    store->clear();
    store->enqueue(record("app.c", "c.example"));
    dispatcher.runUntilIdle();
    auto events = ask(kind(HistoryQueryKind::events)).events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].appKey, "app.c");
}

TEST(EventStoreThreads, RowsFromManyThreadsAreAllSeenByALaterQuery) {
    testing::TempDirectory temp;
    // Declared after temp, so the store is destroyed before its directory.
    EventStore store(prepareDataDirectory(temp.file("data")), systemDispatcher());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 250; ++i) {
                ConnectionRecord r;
                r.appKey = "app" + std::to_string(t);
                r.startedAt = Date{systemDispatcher().clock().now()};
                store.enqueue(r);
            }
        });
    }
    for (auto& w : writers) w.join();
    HistoryQuery q;
    q.kind = HistoryQueryKind::appTotals;
    q.limit = 10;
    std::promise<HistoryResult> reply;
    // Waiting on the future below keeps reply alive until the callback has set it. The writers
    // were joined first, so each app must show all of its 250 rows.
    store.query(q, [&](HistoryResult r) { reply.set_value(std::move(r)); });
    auto totals = reply.get_future().get().appTotals;
    ASSERT_EQ(totals.size(), 4u);
    for (const auto& total : totals) EXPECT_EQ(total.connections, 250);
}

TEST(EventStoreOff, WithoutADatabaseEveryQueryIsEmpty) {
    ScopedLogCapture log;
    ManualDispatcher dispatcher;
    EventStore store(DataDirectory{"/nonexistent", "refused"}, dispatcher);
    EXPECT_FALSE(store.historyIsOn());
    EXPECT_TRUE(log.sink().contains(
        LogLevel::error, "history database failed to open; history is off for this session"));
    // With history off a record must still be accepted, and it must not turn up in any answer
    // below.
    store.enqueue(ConnectionRecord{});
    for (auto k : {HistoryQueryKind::events, HistoryQueryKind::appTotals,
                   HistoryQueryKind::destinations, HistoryQueryKind::dns}) {
        HistoryQuery q;
        q.kind = k;
        // Without this flag a callback that never ran would pass unnoticed, since the checks on
        // the result sit inside it.
        bool replied = false;
        store.query(q, [&](HistoryResult r) {
            replied = true;
            EXPECT_TRUE(r.events.empty() && r.appTotals.empty() && r.destinations.empty() &&
                        r.dnsEvents.empty());
        });
        dispatcher.runUntilIdle();
        EXPECT_TRUE(replied);
    }
}

}  // namespace
}  // namespace velmora
