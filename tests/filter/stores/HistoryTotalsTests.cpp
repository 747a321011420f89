// The history store answers the totals from a copy of their columns in memory. Whatever the rows
// and whatever happened to the table (batches, prunes, clears, rows written by another connection),
// those answers must be the statements' answers over the table.
#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <random>

#include "filter/stores/EventStore.hpp"
#include "filter/stores/LikePattern.hpp"
#include "tests/filter/stores/StoreFixture.hpp"

namespace velmora {
namespace {

// Byte sums past 2^53 are where a floating-point total depends on the order of its terms
// (the statement's order is its own); the copy's exact sums then differ by rounding only.
void expectSameBytes(std::uint64_t memory, std::uint64_t table) {
    if (memory == table) return;
    constexpr double kExactUpTo = 9007199254740992.0;
    EXPECT_TRUE(static_cast<double>(table) > kExactUpTo &&
                std::abs(static_cast<double>(memory) - static_cast<double>(table)) <=
                    static_cast<double>(table) * 1e-12)
        << memory << " against " << table;
}

// Totals row by row, the byte sums as above and every other field exactly.
template <class Total>
void expectSameRows(const std::vector<Total>& memory, const std::vector<Total>& table) {
    ASSERT_EQ(memory.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        Total m = memory[i];
        const Total& t = table[i];
        expectSameBytes(m.bytesIn, t.bytesIn);
        expectSameBytes(m.bytesOut, t.bytesOut);
        m.bytesIn = t.bytesIn;
        m.bytesOut = t.bytesOut;
        EXPECT_EQ(m, t);
    }
}

void expectSameTotals(const HistoryResult& memory, const HistoryResult& table) {
    expectSameRows(memory.appTotals, table.appTotals);
    expectSameRows(memory.destinations, table.destinations);
}

struct HistoryTotalsTest : ::testing::Test, testing::StoreFixture {
    std::unique_ptr<EventStore> store = std::make_unique<EventStore>(directory, dispatcher);

    Date now() { return Date{dispatcher.clock().now()}; }

    ConnectionRecord record(std::string app, std::optional<std::string> host) {
        ConnectionRecord r;
        r.appKey = app;
        r.appName = app + " name";
        r.remoteHost = std::move(host);
        r.remoteAddress = "93.184.216.34";
        r.scope = NetScope::internet;
        r.reason = "Allowed by rule";
        r.stage = "userRule";
        r.startedAt = now() - 10;
        r.bytesIn = 100;
        r.bytesOut = 50;
        return r;
    }

    HistoryResult ask(const HistoryQuery& q, bool fromTable) {
        store->readTotalsFromTable(fromTable);
        std::optional<HistoryResult> result;
        store->query(q, [&](HistoryResult r) { result = std::move(r); });
        dispatcher.runUntilIdle();
        store->readTotalsFromTable(false);
        return result.value_or(HistoryResult{});
    }

    // Every totals kind under `q`, from memory and from the table.
    void compare(HistoryQuery q) {
        for (auto k : {HistoryQueryKind::appTotals, HistoryQueryKind::destinations}) {
            q.kind = k;
            SCOPED_TRACE(k == HistoryQueryKind::appTotals ? "app totals" : "destinations");
            expectSameTotals(ask(q, false), ask(q, true));
        }
    }

    void rawSQL(const std::string& sql) {
        auto db = SQLiteDatabase::open(file("history.sqlite"));
        ASSERT_TRUE(db->execute(sql)) << sql;
    }
};

// Every filter, window and limit gives exactly the statements' rows: the same groups, sums
// (also of counts near the 64-bit top), and the same order among equal counts, with keys
// whose bytes sort differently as signed characters, a host named "Unknown" that groups with
// the rows that have none, and a row written by another connection with NULL texts.
TEST_F(HistoryTotalsTest, EveryFilterGivesTheStatementsRows) {
    const std::optional<std::string> hosts[] = {
        "a.example", "B.example", std::nullopt, "\xC3\xA9t\xC3\xA9.example",
        "z.example", "Unknown",   "c.example",  "\xC3\xB1.example"};
    const std::optional<std::string> addresses[] = {"10.0.0.1", std::nullopt, "10.0.0.2"};
    const std::string apps[] = {"app.a", "App.B", "\xC3\xA4pp", "app.c", "\xC4\x93pp"};
    for (int i = 0; i < 400; ++i) {
        ConnectionRecord r = record(apps[i % 5], hosts[i % 8]);
        r.remoteAddress = addresses[i % 3];
        r.direction = i % 3 == 0 ? FlowDirection::inbound : FlowDirection::outbound;
        r.verdict = i % 4 == 0 ? Verdict::blocked : Verdict::allowed;
        if (i % 9 == 0) r.stage = "killSwitch";
        if (i % 7 == 0) r.scope = i % 2 ? NetScope::loopback : NetScope::localNetwork;
        r.bytesIn = i % 13 == 0 ? std::numeric_limits<std::uint64_t>::max() : 1000u * i;
        r.startedAt = now() - (i % 50) * 3000.0;  // some rows are more than a day old
        store->enqueue(r);
    }
    store->flushAndWait();
    compare(HistoryQuery{});  // reads the table into memory
    rawSQL("INSERT INTO events(ts, app_key, app_name) VALUES (" +
           std::to_string(now().secondsSince1970) +
           ", 'app.a', 'bare')");  // NULL host, address, direction, scope and verdict

    const std::function<void(HistoryQuery&)> cases[] = {
        [](HistoryQuery&) {},
        [](HistoryQuery& q) { q.window = HistoryWindow::week; },
        [](HistoryQuery& q) { q.limit = 1; },
        [](HistoryQuery& q) { q.limit = 3; },  // cuts through equal counts
        [](HistoryQuery& q) { q.direction = FlowDirection::inbound; },
        [](HistoryQuery& q) { q.direction = FlowDirection::outbound; },
        [](HistoryQuery& q) { q.onlyKillSwitch = true; },
        [](HistoryQuery& q) { q.onlyBlocked = true; },
        [](HistoryQuery& q) { q.appKey = "App.B"; },
        [](HistoryQuery& q) { q.appKey = "nobody"; },
        [](HistoryQuery& q) {
            q.appKey = "app.a";
            q.onlyBlocked = true;
            q.direction = FlowDirection::inbound;
        },
        [](HistoryQuery& q) { q.search = "   "; },  // no search
        [](HistoryQuery& q) { q.search = " %.example "; },
        [](HistoryQuery& q) { q.search = "A.EXAMPLE"; },  // ASCII letters ignore case
        [](HistoryQuery& q) { q.search = "\xC3\x89T"; },  // other letters do not
        [](HistoryQuery& q) { q.search = "t_.ex"; },      // "_" is one character
        [](HistoryQuery& q) { q.search = "10.0.0.2"; },   // addresses
        [](HistoryQuery& q) { q.search = "bare"; },       // app names
        [](HistoryQuery& q) {
            q.search = "unknown";  // the host named so, not the rows without one
            q.direction = FlowDirection::inbound;
        },
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        HistoryQuery q;
        q.limit = 2000;
        cases[c](q);
        compare(q);
    }
}

// Random histories, with prunes, clears and rows written behind the store's back between
// the comparisons.
TEST_F(HistoryTotalsTest, RandomHistoriesGiveTheStatementsTotals) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        auto maybe = [&](std::string text) {
            return pick(6) == 0 ? std::nullopt : std::optional<std::string>(std::move(text));
        };
        auto handOver = [&](int rows) {
            for (int i = 0; i < rows; ++i) {
                ConnectionRecord r = record("app" + std::to_string(pick(12)),
                                            maybe("h" + std::to_string(pick(40)) + ".example"));
                r.appName = "App " + std::to_string(pick(3));
                r.remoteAddress = maybe("10.0.0." + std::to_string(pick(9)));
                r.direction = pick(3) == 0 ? FlowDirection::inbound : FlowDirection::outbound;
                r.verdict = pick(5) == 0 ? Verdict::blocked : Verdict::allowed;
                r.scope = static_cast<NetScope>(pick(5));
                r.stage = pick(8) == 0 ? std::optional<std::string>("lockdown") : maybe("userRule");
                r.bytesIn = static_cast<std::uint64_t>(pick(1 << 30));
                r.bytesOut = static_cast<std::uint64_t>(pick(1000));
                r.startedAt = now() - pick(40 * 86400);
                store->enqueue(r);
            }
        };
        for (int step = 0; step < 12; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            switch (pick(6)) {
                case 0:
                    store->prune(1 + pick(35));
                    break;
                case 1:
                    if (pick(3) == 0) store->clear();
                    break;
                case 2:
                    store->flushAndWait();
                    rawSQL("INSERT INTO events(ts, app_key, app_name, direction, scope) VALUES (" +
                           std::to_string(now().secondsSince1970 - pick(100000)) +
                           ", 'app1', 'other', 'sideways', 'nowhere')");
                    break;
                default:
                    handOver(50 + pick(300));
                    break;
            }
            HistoryQuery q;
            q.limit = 1 + pick(20);
            q.window = static_cast<HistoryWindow>(pick(3));
            if (pick(3) == 0) q.appKey = "app" + std::to_string(pick(12));
            q.onlyBlocked = pick(4) == 0;
            if (pick(4) == 0) q.direction = FlowDirection::inbound;
            const char* searches[] = {"h1", "%3.", "_0.", "APP 2", "10.0.0.1", "h__.e"};
            if (pick(3) == 0) q.search = searches[pick(6)];
            compare(q);
        }
        store->clear();
    }
}

// The search's pattern matches as SQLite's LIKE does, also with wildcards next to each
// other, at both ends, and over characters of several bytes.
TEST(HistorySearchPattern, MatchesAsSQLiteLike) {
    auto db = SQLiteDatabase::open(":memory:");
    ASSERT_TRUE(db);
    const std::string texts[] = {"",
                                 "a",
                                 "abc",
                                 "ABC.example",
                                 "\xC3\xA9t\xC3\xA9",
                                 "x\xC3\xA9",
                                 "a%b",
                                 "a_b",
                                 "aXbXc",
                                 "mississippi",
                                 "10.0.0.1",
                                 "\xE2\x82\xAC"
                                 "1"};
    const std::string patterns[] = {"%",
                                    "%%",
                                    "_",
                                    "__",
                                    "%_%",
                                    "a%",
                                    "%c",
                                    "%b%c",
                                    "%B_C",
                                    "%s%s%",
                                    "%ss_p%",
                                    "_\xC3\xA9%",
                                    "%\xC3\xA9",
                                    "%.0.%",
                                    "a_b",
                                    "a%b",
                                    "%\xE2\x82\xAC_",
                                    "%issip%",
                                    "abc%%"};
    auto like = db->prepare("SELECT ? LIKE ?");
    ASSERT_TRUE(like);
    for (const auto& text : texts) {
        for (const auto& pattern : patterns) {
            like->bindText(1, std::string_view(text));
            like->bindText(2, std::string_view(pattern));
            ASSERT_TRUE(like->step());
            EXPECT_EQ(matchesLike(text, pattern), like->columnInt(0) == 1)
                << "'" << text << "' LIKE '" << pattern << "'";
            like->reset();
        }
    }
}

// Over the row cap a prune drops every id but the newest 500,000 from the copy as well.
TEST_F(HistoryTotalsTest, APruneOverTheRowCapKeepsTheTotalsInStep) {
    rawSQL(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500010) "
        "INSERT INTO events(ts, app_key, app_name, remote_host) SELECT " +
        std::to_string(now().secondsSince1970) +
        ", 'bulk' || (i % 7), 'bulk', 'h' || (i % 5) FROM n");
    HistoryQuery q;
    q.kind = HistoryQueryKind::appTotals;
    q.limit = 10;
    auto before = ask(q, false).appTotals;  // reads the table into memory
    ASSERT_EQ(before.size(), 7u);
    store->prune(30);
    dispatcher.runUntilIdle();
    auto memory = ask(q, false), table = ask(q, true);
    expectSameTotals(memory, table);
    std::int64_t rows = 0;
    for (const auto& total : memory.appTotals) rows += total.connections;
    EXPECT_EQ(rows, EventStore::maxRows);
}

// On the system's queues: each query sees the rows written since the last one, also after
// a clear.
TEST(HistoryTotalsThreads, TotalsFollowWritesAndClears) {
    testing::TempDirectory temp;
    EventStore store(prepareDataDirectory(temp.file("data")), systemDispatcher());
    const double now = systemDispatcher().clock().now();
    auto handOver = [&](int rows, int apps) {
        for (int i = 0; i < rows; ++i) {
            ConnectionRecord r;
            r.appKey = "app" + std::to_string(i % apps);
            r.remoteHost = "h" + std::to_string(i % 101) + ".example";
            r.bytesIn = static_cast<std::uint64_t>(i) * 7;
            r.startedAt = Date{now - i};
            store.enqueue(r);
        }
    };
    auto ask = [&](HistoryQueryKind k, bool fromTable) {
        store.readTotalsFromTable(fromTable);
        HistoryQuery q;
        q.kind = k;
        q.limit = 50;
        std::promise<HistoryResult> reply;
        store.query(q, [&](HistoryResult r) { reply.set_value(std::move(r)); });
        return reply.get_future().get();
    };
    auto compare = [&] {
        for (auto k : {HistoryQueryKind::appTotals, HistoryQueryKind::destinations}) {
            HistoryResult table = ask(k, true);
            EXPECT_FALSE(table.appTotals.empty() && table.destinations.empty());
            for (int round = 0; round < 3; ++round) expectSameTotals(ask(k, false), table);
        }
    };
    handOver(3000, 37);
    compare();
    handOver(500, 41);
    compare();
    store.clear();
    handOver(700, 5);
    compare();
}

}  // namespace
}  // namespace velmora
