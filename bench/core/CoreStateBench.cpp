// The full snapshot of a busy core (3,000 live records, 1,500 apps) encoded to JSON, and the
// live delta of a second in which 100 records changed.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "model/Json.hpp"
#include "platform/base/ManualDispatcher.hpp"
#include "tests/core/CoreStateProbe.hpp"
#include "tests/core/CoreTestApps.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora {
namespace {

// Fills a core with connections and app profiles through a probe, then times building its
// snapshot, building and encoding it, and pushing a delta. The same record maker serves the
// initial fill and the later changes, and the stored ids let the delta benchmark address records
// that are already there. Each benchmark sets up its own core before its timed loop.
ConnectionRecord busyRecord(int i, Date now) {
    ConnectionRecord r;
    r.id = UUID::random();
    // Records i and i + 1500 share an app, so 3,000 records give two for each of the 1,500
    // profiles, whose keys are spelled the same way.
    r.appKey = "path:/usr/bin/app" + std::to_string(i % 1500);
    r.appName = "app" + std::to_string(i % 1500);
    r.appPath = "/usr/bin/app" + std::to_string(i % 1500);
    r.remoteAddress = "198.51.100." + std::to_string(i % 250);
    r.remoteHost = "host" + std::to_string(i) + ".example.com";
    r.remotePort = 443;
    r.localAddress = "192.168.1.20";
    // The remainder keeps the port between 50000 and 59999, within the 16-bit range.
    r.localPort = 50000 + i % 10000;
    r.verdict = Verdict::allowed;
    r.reason = "A rule allows this app.";
    r.stage = "userRule";
    // Record 0 started 600 s ago and was last active 300 s ago; record 2999 started 300.1 s ago
    // and was active 0.1 s ago, so no time lies in the future.
    r.startedAt = now - 600 + i * 0.1;
    r.lastActivity = now - 300 + i * 0.1;
    r.bytesIn = 10000u + static_cast<unsigned>(i);
    r.bytesOut = 2000u + static_cast<unsigned>(i);
    return r;
}

// A core on the manual dispatcher (its timers never fire here) filled through the probe.
struct BusyCore {
    BusyCore() {
        filtering = std::make_unique<testing::FilteringCore>(
            apps.environment(dispatcher, directory.path(), clients));
        probe = std::make_unique<CoreStateProbe>(*filtering->core);
        const Date now{dispatcher.clock().now()};
        for (int i = 0; i < 3000; ++i) {
            auto record = busyRecord(i, now);
            // The ids are random, so they are kept in order of insertion for later changes to the
            // same records.
            ids.push_back(record.id);
            probe->putLive(record);
        }
        for (int i = 0; i < 1500; ++i) {
            AppProfile profile;
            profile.identity.key = "path:/usr/bin/app" + std::to_string(i);
            profile.identity.displayName = "app" + std::to_string(i);
            profile.identity.path = "/usr/bin/app" + std::to_string(i);
            profile.firstSeen = now - 86400;
            profile.lastSeen = now - i;
            profile.connections = i;
            probe->putProfile(profile);
        }
        probe->clearMarkers();
    }
    // Members are destroyed in reverse order: the probe goes before the core it refers to, and the
    // core before the dispatcher, directory, clients and apps it was built from.
    ManualDispatcher dispatcher;
    testing::TempDirectory directory;
    RecordingClients clients;
    testing::TestApps apps;
    std::unique_ptr<testing::FilteringCore> filtering;
    std::unique_ptr<CoreStateProbe> probe;
    std::vector<UUID> ids;
};

void BM_SnapshotToJSON(benchmark::State& state) {
    BusyCore busy;
    std::size_t bytes = 0;
    for (auto _ : state) {
        FilterSnapshot snapshot = busy.filtering->core->snapshot();
        std::string json = json::encode(snapshot);
        bytes = json.size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotToJSON)->Unit(benchmark::kMillisecond);

// The snapshot alone, to tell its building from its encoding.
void BM_SnapshotBuild(benchmark::State& state) {
    BusyCore busy;
    for (auto _ : state) {
        FilterSnapshot snapshot = busy.filtering->core->snapshot();
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_SnapshotBuild)->Unit(benchmark::kMillisecond);

// 100 records touched in the second, then the push builds and hands over the delta.
void BM_DeltaOf100Records(benchmark::State& state) {
    BusyCore busy;
    const Date now{busy.dispatcher.clock().now()};
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 100; ++i) {
            auto record = busyRecord(i, now);
            // Replaces the fresh random id with a stored one. Each round moves on by 100: round 0
            // takes ids 0 to 99, round 29 takes 2900 to 2999, and round 30 starts again at 0.
            record.id = busy.ids[static_cast<std::size_t>((round * 100 + i) % 3000)];
            // Makes a record differ when its turn comes again: the first has 10000 bytes in round
            // 0 and 10030 in round 30.
            record.bytesIn += static_cast<unsigned>(round);
            busy.probe->putLive(record);
        }
        busy.clients.take();
        ++round;
        state.ResumeTiming();
        busy.filtering->core->pushDelta();
    }
}
BENCHMARK(BM_DeltaOf100Records)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora
