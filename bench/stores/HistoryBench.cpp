// History store: batched insert throughput and the two totals queries over a week
// holding a million rows. Two shapes of rows: the first reaches a new destination with
// nearly every row (20,000 hosts, 65,536 addresses); the second is what a machine's history
// looks like, a few thousand hosts of which a few take most connections.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <future>
#include <limits>

#include "filter/stores/EventStore.hpp"
#include "platform/base/Dispatch.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora {
namespace {

ConnectionRecord sampleRecord(int i, double now) {
    ConnectionRecord r;
    r.appKey = "team:com.example.app" + std::to_string(i % 200);
    r.appName = "App " + std::to_string(i % 200);
    r.remoteHost = "host" + std::to_string(i % 20000) + ".example.net";
    r.remoteAddress = "10.1." + std::to_string((i / 256) % 256) + "." + std::to_string(i % 256);
    r.remotePort = 443;
    r.verdict = i % 10 == 0 ? Verdict::blocked : Verdict::allowed;
    r.scope = NetScope::internet;
    r.route = RouteKind::direct;
    r.reason = "Allowed by your rule";
    r.stage = "userRule";
    r.startedAt = Date{now - (i % 604000)};  // spread over the week
    r.lastActivity = r.startedAt + 3;
    r.closedAt = r.startedAt + 5;
    r.bytesIn = 1000 + i;
    r.bytesOut = 500 + i;
    return r;
}

// A spread from 0 to n - 1 in which small numbers come far more often (about as a power
// law), the same for the same i.
int skewed(int i, int n) {
    std::uint64_t x = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ULL;
    x ^= x >> 29;
    const double u = static_cast<double>(x % 1000003) / 1000003.0;
    return static_cast<int>(u * u * u * n);
}

// 40 apps, 3,000 hosts with one to four addresses each, 3 % blocked.
ConnectionRecord realisticRecord(int i, double now) {
    ConnectionRecord r = sampleRecord(i, now);
    const int app = skewed(i, 40), host = skewed(i * 7 + 1, 3000);
    r.appKey = "team:com.example.app" + std::to_string(app);
    r.appName = "App " + std::to_string(app);
    r.remoteHost = "host" + std::to_string(host) + ".example.net";
    r.remoteAddress = "10." + std::to_string(i % (1 + host % 4)) + "." +
                      std::to_string(host / 256) + "." + std::to_string(host % 256);
    r.verdict = i % 33 == 0 ? Verdict::blocked : Verdict::allowed;
    return r;
}

using RecordMaker = ConnectionRecord (*)(int, double);

void insertBatches(benchmark::State& state, RecordMaker make) {
    testing::TempDirectory temp;
    EventStore store(prepareDataDirectory(temp.file("data")), systemDispatcher());
    // A totals query first, as the app makes one: from then on the store keeps its totals
    // in memory up to date with every batch.
    HistoryQuery totals;
    totals.kind = HistoryQueryKind::appTotals;
    std::promise<void> answered;
    store.query(totals, [&](HistoryResult) { answered.set_value(); });
    answered.get_future().wait();
    const int batch = static_cast<int>(state.range(0));
    const double start = systemDispatcher().clock().now() - 604800;
    std::vector<ConnectionRecord> records;
    for (int i = 0; i < batch; ++i) {
        records.push_back(make(i, start));
        records.back().startedAt = Date{start + i};
    }
    for (auto _ : state) {
        // The core hands its closed records over from its own threads while the store's
        // thread writes the earlier ones, so the copies it makes are not the store's time.
        state.PauseTiming();
        for (const auto& r : records) store.enqueue(r);
        state.ResumeTiming();
        store.flushAndWait();
        // The next batch starts later, as the connections of a running filter do: handing
        // over the same start times again would spread every batch across the time indexes.
        state.PauseTiming();
        for (auto& r : records) {
            r.startedAt = r.startedAt + batch;
            r.lastActivity = r.startedAt + 3;
            r.closedAt = r.startedAt + 5;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_HistoryInsert(benchmark::State& state) {
    insertBatches(state, sampleRecord);
}
void BM_HistoryInsertRealistic(benchmark::State& state) {
    insertBatches(state, realisticRecord);
}
BENCHMARK(BM_HistoryInsert)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()  // the rows are written on the store's thread
    ->UseRealTime();
BENCHMARK(BM_HistoryInsertRealistic)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()  // the rows are written on the store's thread
    ->UseRealTime();

// A store holding 1,000,000 connection rows from the past week, made once per shape.
class WeekOfHistory {
  public:
    static WeekOfHistory& shared(RecordMaker make) {
        static WeekOfHistory spread(sampleRecord), realistic(realisticRecord);
        return make == sampleRecord ? spread : realistic;
    }
    EventStore& store() { return *store_; }

  private:
    explicit WeekOfHistory(RecordMaker make) {
        store_ = std::make_unique<EventStore>(prepareDataDirectory(temp_.file("data")),
                                              systemDispatcher());
        const double now = systemDispatcher().clock().now();
        for (int i = 0; i < 1'000'000; ++i) {
            store_->enqueue(make(i, now));
            if (i % 100'000 == 0) store_->flushAndWait();
        }
        store_->flushAndWait();
    }
    testing::TempDirectory temp_;
    std::unique_ptr<EventStore> store_;
};

// `fromTable`: the statements over the table instead of the totals kept in memory (the
// first query of each reads the table into memory, outside the measured time).
void runQuery(benchmark::State& state, HistoryQueryKind kind, RecordMaker make,
              bool fromTable = false) {
    auto& store = WeekOfHistory::shared(make).store();
    store.readTotalsFromTable(fromTable);
    HistoryQuery query;
    query.kind = kind;
    query.window = HistoryWindow::week;
    query.limit = 2000;
    auto ask = [&] {
        std::promise<HistoryResult> reply;
        store.query(query, [&](HistoryResult r) { reply.set_value(std::move(r)); });
        return reply.get_future().get();
    };
    (void)ask();
    std::size_t rows = 0;
    for (auto _ : state) {
        HistoryResult result = ask();
        rows = result.appTotals.size() + result.destinations.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_AppTotalsWeek(benchmark::State& state) {
    runQuery(state, HistoryQueryKind::appTotals, sampleRecord);
}
void BM_DestinationsWeek(benchmark::State& state) {
    runQuery(state, HistoryQueryKind::destinations, sampleRecord);
}
void BM_AppTotalsWeekRealistic(benchmark::State& state) {
    runQuery(state, HistoryQueryKind::appTotals, realisticRecord);
}
void BM_DestinationsWeekRealistic(benchmark::State& state) {
    runQuery(state, HistoryQueryKind::destinations, realisticRecord);
}
void BM_AppTotalsWeekFromTable(benchmark::State& state) {
    runQuery(state, HistoryQueryKind::appTotals, sampleRecord, true);
}
void BM_DestinationsWeekFromTable(benchmark::State& state) {
    runQuery(state, HistoryQueryKind::destinations, sampleRecord, true);
}
BENCHMARK(BM_AppTotalsWeek)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DestinationsWeek)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AppTotalsWeekRealistic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DestinationsWeekRealistic)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_AppTotalsWeekFromTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_DestinationsWeekFromTable)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
}  // namespace velmora
