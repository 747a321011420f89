// The totals read from the rollup tables against the plain query over the rows, on random
// histories: the same groups, sums, order and limit, after batches, prunes, a clear and the
// rollups made again from the rows of an earlier version's database.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "filter/engine/EventStore.hpp"
#include "filter/engine/HistoryRollups.hpp"
#include "filter/engine/HistoryRows.hpp"
#include "tests/stores/StoreFixture.hpp"

namespace velmora {
namespace {

struct HistoryRollupTest : ::testing::Test, testing::StoreFixture {
    // Held by pointer so that a test can close the store and open another on the same files.
    std::unique_ptr<EventStore> store = std::make_unique<EventStore>(directory, dispatcher);
    // A fixed seed: a history that fails comes up again in the next run.
    std::mt19937_64 random{20261227};

    // Row ages and query cutoffs are both counted from the dispatcher's clock, so the two sides of
    // a comparison agree on the window.
    double now() { return dispatcher.clock().now(); }

    template <class T>
    const T& pick(const std::vector<T>& values) {
        // Both bounds are inclusive, hence the minus one. The list must not be empty, or the upper
        // bound would wrap round.
        return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
    }

    // Rows over the past 40 days, also a few seconds either side of whole hours.
    void handOver(int rows) {
        // Capitals and non-ASCII letters make the order of equal counts depend on how text is
        // compared, and both queries have to agree on it.
        const std::vector<std::string> apps = {"app.a", "App.B", "\xC3\xA4pp", "app.c", "z"};
        // Host and address are picked apart from each other, so a row can lack either or both. One
        // host is literally the text "Unknown".
        const std::vector<std::optional<std::string>> hosts = {
            "a.example", "B.example", std::nullopt, "\xC3\xA9t\xC3\xA9.example", "Unknown",
            "c.example"};
        const std::vector<std::optional<std::string>> addresses = {"10.0.0.1", std::nullopt,
                                                                   "10.0.0.2", "fe80::1"};
        // A negative age puts a row up to a minute into the future.
        std::uniform_real_distribution<double> age(-60, 40 * 86400.0);
        // Even 2500 rows of 10^12 bytes add up to 2.5 * 10^15, far below the limit of a signed
        // 64-bit sum.
        std::uniform_int_distribution<std::uint64_t> bytes(0, 1'000'000'000'000);
        for (int i = 0; i < rows; ++i) {
            ConnectionRecord r;
            r.appKey = pick(apps);
            // The same key turns up under two names, so rows that belong in one group are not all
            // alike.
            r.appName = r.appKey + (random() % 2 ? " one" : " two");
            r.remoteHost = pick(hosts);
            r.remoteAddress = pick(addresses);
            r.direction = random() % 3 == 0 ? FlowDirection::inbound : FlowDirection::outbound;
            r.verdict = random() % 4 == 0 ? Verdict::blocked : Verdict::allowed;
            r.scope = random() % 2 ? NetScope::internet : NetScope::localNetwork;
            r.bytesIn = bytes(random);
            r.bytesOut = bytes(random);
            double ts = now() - age(random);
            // One row in five is moved to the nearest whole hour less a second, exactly, or plus a
            // second: 7199, 7200 or 7201 for the hour at 7200. A row counted in the wrong hour
            // would show there.
            if (random() % 5 == 0) ts = std::round(ts / 3600) * 3600 + (random() % 3) - 1.0;
            r.startedAt = Date{ts};
            store->enqueue(r);
        }
        // The rows must be committed before this returns, because plain() reads them over a
        // connection of its own.
        store->flushAndWait();
    }

    HistoryResult ask(HistoryQuery q) {
        std::optional<HistoryResult> result;
        store->query(q, [&](HistoryResult r) { result = std::move(r); });
        // The callback writes to a local variable, so it has to run before this method returns.
        dispatcher.runUntilIdle();
        // If no answer came, the empty result fails the comparison in compareAll, where the rows'
        // side must not be empty.
        return result.value_or(HistoryResult{});
    }

    // The plain statement over the rows; equal counts in key order.
    HistoryResult plain(const HistoryQuery& q) {
        auto db = SQLiteDatabase::open(file("history.sqlite"));
        // The window is turned into a cutoff here, apart from the store, as an independent check
        // of its arithmetic.
        const double cutoff = now() - seconds(q.window);
        const std::string limit = " LIMIT " + std::to_string(q.limit);
        HistoryResult result;
        if (q.kind == HistoryQueryKind::appTotals) {
            // The key breaks ties between equal counts. Without it a limit could cut a tie either
            // way, and the comparison would fail by chance.
            auto rows = db->prepare(std::string(kSelectAppTotals) +
                                    "ts >= ? GROUP BY app_key ORDER BY COUNT(*) DESC, app_key" +
                                    limit);
            rows->bindDouble(1, cutoff);
            while (rows->step()) result.appTotals.push_back(readAppTotal(*rows));
        } else {
            auto rows = db->prepare(std::string(kSelectDestinations) +
                                    "ts >= ? GROUP BY d, direction ORDER BY COUNT(*) DESC, d, "
                                    "direction" +
                                    limit);
            rows->bindDouble(1, cutoff);
            while (rows->step()) result.destinations.push_back(readDestinationTotal(*rows));
        }
        return result;
    }

    void compareAll(const char* when) {
        for (auto kind : {HistoryQueryKind::appTotals, HistoryQueryKind::destinations}) {
            for (auto window : {HistoryWindow::day, HistoryWindow::week, HistoryWindow::month}) {
                // 2000 is more than there are groups, while 3 cuts through the five apps, so order
                // and limit have to be right together.
                for (std::int64_t limit : {2000, 3}) {
                    // Each question is asked with two settings of the store's split threshold. The
                    // setting may change how the totals are gathered, not what they are.
                    for (std::int64_t splitFrom : {std::int64_t{0}, EventStore::splitTotalsFromRows}) {
                        SCOPED_TRACE(std::string(when) + " kind " + std::string(toString(kind)) +
                                     " window " + std::string(toString(window)) + " limit " +
                                     std::to_string(limit) + " split " + std::to_string(splitFrom));
                        HistoryQuery q;
                        q.kind = kind;
                        q.window = window;
                        q.limit = limit;
                        store->splitTotalsFrom(splitFrom);
                        HistoryResult fromRollups = ask(q), fromRows = plain(q);
                        // Two empty results would be equal and prove nothing.
                        EXPECT_FALSE(fromRows.appTotals.empty() && fromRows.destinations.empty());
                        EXPECT_EQ(fromRollups.appTotals, fromRows.appTotals);
                        EXPECT_EQ(fromRollups.destinations, fromRows.destinations);
                    }
                }
            }
        }
    }
};

TEST_F(HistoryRollupTest, TotalsEqualThePlainQueryOverRandomHistories) {
    // The rows pile up to 700, 1400 and 2100, so later batches also add to totals that exist
    // already.
    for (int round = 0; round < 3; ++round) {
        handOver(700);
        compareAll("after batches");
    }
    store->prune(20);  // old rows leave, inside the hour of the cutoff too
    dispatcher.runUntilIdle();
    compareAll("after a prune by age");
    // An earlier version's database: rows only, rollups made from them at the open.
    store.reset();
    {
        auto db = SQLiteDatabase::open(file("history.sqlite"));
        // Takes the rollups away and leaves the rows. The inner block closes this connection
        // before the store opens the file again.
        dropRollups(*db);
    }
    store = std::make_unique<EventStore>(directory, dispatcher);
    compareAll("after the rollups were made from the rows");
    handOver(400);
    compareAll("after more batches");
    store->clear();
    dispatcher.runUntilIdle();
    // Totals left over from before the clear would now show as counts higher than the new rows can
    // explain.
    handOver(300);
    compareAll("after a clear");
}

TEST(RollupHours, EveryTimeFallsInsideItsHour) {
    // Values on, just below and between whole hours, and negative ones, where cutting off the
    // fraction would go wrong: -1.0 belongs to hour -1, not 0.
    for (double ts : {0.0, 3599.999999, 3600.0, 1.7e9, 1.7e9 + 0.1, -1.0, -3600.0,
                      std::nextafter(7200.0, 0.0), 4e12}) {
        const auto hour = hourOf(ts);
        EXPECT_LE(static_cast<double>(hour) * 3600, ts) << ts;
        EXPECT_GT(static_cast<double>(hour + 1) * 3600, ts) << ts;
        // Rounds up where hourOf rounds down. 3600.0 gives 1 from both, but 3599.999999 gives hour
        // 0 and first whole hour 1.
        const auto first = firstWholeHourFrom(ts);
        EXPECT_GE(static_cast<double>(first) * 3600, ts) << ts;
        EXPECT_LT(static_cast<double>(first - 1) * 3600, ts) << ts;
    }
    // Times past every hour (or not numbers at all) land at the far ends, never wrap.
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_GT(hourOf(infinity), hourOf(4e15));
    EXPECT_GT(hourOf(1e300), hourOf(4e15));
    EXPECT_LT(hourOf(-infinity), hourOf(-4e15));
    // Not a number compares false with everything, so it needs a fixed place: the high end,
    // together with infinity.
    EXPECT_EQ(hourOf(std::nan("")), hourOf(infinity));
}

}  // namespace
}  // namespace velmora
