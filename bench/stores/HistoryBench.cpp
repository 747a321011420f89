// History store: batched insert throughput and the two totals queries over a week
// holding a million rows.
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

void BM_HistoryInsert(benchmark::State& state) {
    testing::TempDirectory temp;
    EventStore store(prepareDataDirectory(temp.file("data")), systemDispatcher());
    const int batch = static_cast<int>(state.range(0));
    const double start = systemDispatcher().clock().now() - 604800;
    std::vector<ConnectionRecord> records;
    for (int i = 0; i < batch; ++i) {
        records.push_back(sampleRecord(i, start));
        records.back().startedAt = Date{start + i};
    }
    for (auto _ : state) {
        for (const auto& r : records) store.enqueue(r);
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
BENCHMARK(BM_HistoryInsert)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()  // the rows are written on the store's thread
    ->UseRealTime();

// A store holding 1,000,000 connection rows from the past week, made once.
class WeekOfHistory {
  public:
    static WeekOfHistory& shared() {
        static WeekOfHistory instance;
        return instance;
    }
    EventStore& store() { return *store_; }

  private:
    WeekOfHistory() {
        store_ = std::make_unique<EventStore>(prepareDataDirectory(temp_.file("data")),
                                              systemDispatcher());
        const double now = systemDispatcher().clock().now();
        for (int i = 0; i < 1'000'000; ++i) {
            store_->enqueue(sampleRecord(i, now));
            if (i % 100'000 == 0) store_->flushAndWait();
        }
        store_->flushAndWait();
    }
    testing::TempDirectory temp_;
    std::unique_ptr<EventStore> store_;
};

// `splitFrom`: the store's threshold for reading a totals query in key ranges side by side
// (the largest value keeps every query one statement, for comparison).
void runQuery(benchmark::State& state, HistoryQueryKind kind,
              std::int64_t splitFrom = EventStore::splitTotalsFromRows) {
    auto& store = WeekOfHistory::shared().store();
    store.splitTotalsFrom(splitFrom);
    HistoryQuery query;
    query.kind = kind;
    query.window = HistoryWindow::week;
    query.limit = 2000;
    std::size_t rows = 0;
    for (auto _ : state) {
        std::promise<HistoryResult> reply;
        store.query(query, [&](HistoryResult r) { reply.set_value(std::move(r)); });
        HistoryResult result = reply.get_future().get();
        rows = result.appTotals.size() + result.destinations.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_AppTotalsWeek(benchmark::State& state) {
    runQuery(state, HistoryQueryKind::appTotals);
}
void BM_DestinationsWeek(benchmark::State& state) {
    runQuery(state, HistoryQueryKind::destinations);
}
void BM_AppTotalsWeekOneStatement(benchmark::State& state) {
    runQuery(state, HistoryQueryKind::appTotals, std::numeric_limits<std::int64_t>::max());
}
void BM_DestinationsWeekOneStatement(benchmark::State& state) {
    runQuery(state, HistoryQueryKind::destinations, std::numeric_limits<std::int64_t>::max());
}
BENCHMARK(BM_AppTotalsWeek)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DestinationsWeek)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AppTotalsWeekOneStatement)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_DestinationsWeekOneStatement)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
}  // namespace velmora
