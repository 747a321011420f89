// How long the app model takes to merge one second of live traffic (a delta of 100 records)
// into a model of 3,000 records and 1,500 apps, and to take over a full snapshot of that size.
#include <benchmark/benchmark.h>

#include "app/core/LiveMirror.hpp"
#include "support/ModelFixtures.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

const FilterSnapshot& largeSnapshot() {
    static const FilterSnapshot snapshot =
        fx::snapshot({.apps = 1500, .connections = 3000, .dnsEvents = 300});
    return snapshot;
}

// The delta of one busy second: 100 records with more bytes, ten app profiles, new DNS events.
LiveDelta busySecond(std::uint64_t second) {
    LiveDelta delta = fx::trafficDelta(largeSnapshot(), 100, 500 * (second + 1), 50);
    for (std::size_t i = 0; i < 10; ++i) delta.appsChanged.push_back(largeSnapshot().apps[i]);
    delta.dnsEvents = fx::dnsEvents(100000 + second * 20, 20);
    return delta;
}

void BM_MergeOneSecondDelta(benchmark::State& state) {
    AppState model = AppState::initial(fx::kNow);
    applySnapshot(model, largeSnapshot());
    ThroughputWindow throughput;
    MirrorNotices notices;
    std::vector<LiveDelta> deltas;
    for (std::uint64_t s = 0; s < 64; ++s) deltas.push_back(busySecond(s));
    std::size_t i = 0;
    for (auto _ : state) {
        FieldSet changed = mergeDelta(model, deltas[i++ % deltas.size()], throughput, notices);
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_MergeOneSecondDelta)->Unit(benchmark::kMicrosecond);

// The same through the model, with an observer for every changed field as the Qt face has.
void BM_ModelApplyOneSecondDelta(benchmark::State& state) {
    testing::ModelHarness h;
    h.connectWith(largeSnapshot());
    std::vector<LiveDelta> deltas;
    for (std::uint64_t s = 0; s < 64; ++s) deltas.push_back(busySecond(s));
    std::size_t i = 0;
    for (auto _ : state) {
        h.model->apply(deltas[i++ % deltas.size()]);
        h.recorded.fields.clear();
    }
}
BENCHMARK(BM_ModelApplyOneSecondDelta)->Unit(benchmark::kMicrosecond);

void BM_ApplyFullSnapshot(benchmark::State& state) {
    AppState model = AppState::initial(fx::kNow);
    applySnapshot(model, largeSnapshot());
    for (auto _ : state) {
        state.PauseTiming();
        FilterSnapshot copy = largeSnapshot();  // the link hands over a decoded snapshot
        state.ResumeTiming();
        FieldSet changed = applySnapshot(model, std::move(copy));
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_ApplyFullSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
