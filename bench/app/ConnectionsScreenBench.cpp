// The live connections screen's list model at the size of a busy machine (3,000 live records
// of 1,500 apps): how long one second's delta takes from the app model into the list's rows,
// and how long a keystroke in the search takes to refilter them, grouped and flat.
#include <benchmark/benchmark.h>

#include <QSignalBlocker>

#include "app/core/quick/QuickAppModel.hpp"
#include "app/screens/activity/quick/ConnectionsListModel.hpp"
#include "support/ModelFixtures.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

const FilterSnapshot& largeSnapshot() {
    static const FilterSnapshot snapshot = fx::snapshot({.apps = 1500, .connections = 3000});
    return snapshot;
}

// A busy second: 100 records with more bytes and activity, ten of them closing, one gone.
LiveDelta busySecond(std::uint64_t second) {
    LiveDelta delta = fx::trafficDelta(largeSnapshot(), 100, 500 * (second + 1), 50);
    for (std::size_t i = 0; i < delta.updated.size(); ++i) {
        delta.updated[i].lastActivity = fx::kNow + static_cast<double>(second);
        if (i % 10 == 9) delta.updated[i].closedAt = delta.updated[i].lastActivity;
    }
    return delta;
}

struct Screen {
    explicit Screen(bool grouped) {
        h.connectWith(largeSnapshot());
        list.setGrouped(grouped);
        list.setModel(&face);
        // A few groups opened, as a user would.
        for (std::size_t i = 0; i < 20; ++i) list.toggleExpanded(QString::fromStdString(fx::appKey(i)));
    }
    testing::ModelHarness h;
    QuickAppModel face{*h.model};
    ConnectionsListModel list;
};

// The whole road of a delta: the app model merges it, the list model updates its rows.
void BM_ConnectionsScreenOneSecondDelta(benchmark::State& state) {
    Screen s(state.range(0) != 0);
    std::vector<LiveDelta> deltas;
    for (std::uint64_t i = 0; i < 64; ++i) deltas.push_back(busySecond(i + 1));
    std::size_t i = 0;
    for (auto _ : state) {
        s.h.model->apply(deltas[i++ % deltas.size()]);
        s.h.recorded.fields.clear();
    }
    state.counters["rows"] = s.list.rowCount();
}
BENCHMARK(BM_ConnectionsScreenOneSecondDelta)->ArgName("grouped")->Arg(1)->Arg(0)
    ->Unit(benchmark::kMillisecond);

// The list model's own share: the rows brought in line with a model that has just changed.
void BM_ConnectionsScreenListUpdateOnly(benchmark::State& state) {
    Screen s(state.range(0) != 0);
    std::vector<LiveDelta> deltas;
    for (std::uint64_t i = 0; i < 64; ++i) deltas.push_back(busySecond(i + 1));
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const QSignalBlocker quiet(&s.face);  // the merge without the list
            s.h.model->apply(deltas[i++ % deltas.size()]);
            s.h.recorded.fields.clear();
        }
        state.ResumeTiming();
        s.list.update();
    }
}
BENCHMARK(BM_ConnectionsScreenListUpdateOnly)->ArgName("grouped")->Arg(1)->Arg(0)
    ->Unit(benchmark::kMillisecond);

// One keystroke: the search grows by a letter or loses it again.
void BM_ConnectionsScreenSearchKeystroke(benchmark::State& state) {
    Screen s(state.range(0) != 0);
    const std::string texts[] = {"host1", "host12", "host1", "host"};
    std::size_t i = 0;
    for (auto _ : state) {
        s.h.model->setSearchText(texts[i++ % 4]);
        s.h.recorded.fields.clear();
    }
    state.counters["rows"] = s.list.rowCount();
}
BENCHMARK(BM_ConnectionsScreenSearchKeystroke)->ArgName("grouped")->Arg(1)->Arg(0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
