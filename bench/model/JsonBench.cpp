// Cost of the shared coders on the largest payloads: a snapshot with 1500 connections and apps,
// and one of the size the app decodes at every refresh (3,000 connections, 1,500 apps).
#include <benchmark/benchmark.h>

#include "model/Model.hpp"

namespace {

using namespace velmora;

// Measures JSON encoding and decoding of a synthetic snapshot. bigSnapshot builds the input before
// the timed loops, so they cover only the coding work and the release of its results. One
// benchmark encodes the default size; the other two encode a snapshot once and then decode that
// same text repeatedly, through json::decode or through a parsed document. Each reports the bytes
// handled, so the library can show throughput beside time.
FilterSnapshot bigSnapshot(int connections = 1500) {
    FilterSnapshot snapshot{.extensionVersion = "1.0"};
    for (int i = 0; i < connections; ++i) {
        // Connections past the first 1500 are copies with a fresh id: i = 1500 repeats entry 0 and
        // i = 2999 repeats entry 1499. The continue also skips the app below, so 3000 connections
        // still come with 1500 apps.
        if (i >= 1500) {
            snapshot.connections.push_back(snapshot.connections[static_cast<std::size_t>(i % 1500)]);
            snapshot.connections.back().id = UUID::random();
            continue;
        }
        // Connection keys cycle through 40 values (i = 41 gives com.example.app1), so many
        // connections share an app.
        snapshot.connections.push_back(
            ConnectionRecord{.id = UUID::random(),
                             .appKey = "com.example.app" + std::to_string(i % 40),
                             .appName = "App",
                             .appPath = "/usr/bin/app",
                             .remoteAddress = "93.184.216.34",
                             .remoteHost = "www.example.com",
                             .remotePort = 443,
                             .localPort = 50000 + i,
                             .scope = NetScope::internet,
                             .verdict = Verdict::allowed,
                             .reason = "Allowed by your rule for App.",
                             .stage = "userRule",
                             .startedAt = Date{1700000000.25 + i},
                             .lastActivity = Date{1700000100.5 + i},
                             .bytesIn = 123456789,
                             .bytesOut = 98765});
        // App keys use i itself and stay distinct; only the first 40 match a connection.
        snapshot.apps.push_back(
            AppProfile{.identity = AppIdentity{.key = "com.example.app" + std::to_string(i),
                                               .displayName = "App",
                                               .path = "/usr/bin/app",
                                               .signer = SignerKind::developerID},
                       .firstSeen = Date{1700000000},
                       .lastSeen = Date{1700000500}});
    }
    // The rule count is fixed at 300, whatever the number of connections.
    for (int i = 0; i < 300; ++i) {
        snapshot.policy.rules.push_back(FirewallRule{.appKey = "k" + std::to_string(i),
                                                     .remote = RemoteMatch::domain("example.com")});
    }
    return snapshot;
}

void encodeSnapshot(benchmark::State& state) {
    FilterSnapshot snapshot = bigSnapshot();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = json::encode(snapshot);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    // The snapshot never changes, so the last text's size times the iterations gives the total.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(encodeSnapshot)->Unit(benchmark::kMillisecond);

void decodeSnapshot(benchmark::State& state) {
    std::string text = json::encode(bigSnapshot(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto snapshot = json::decode<FilterSnapshot>(text);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// The argument is the connection count that range(0) passes to bigSnapshot.
BENCHMARK(decodeSnapshot)->Arg(1500)->Arg(3000)->Unit(benchmark::kMillisecond);

// The strict reader alone (a document of nlohmann values, then the model's types from it):
// the peer the quick reader is measured beside.
void decodeSnapshotStrictReader(benchmark::State& state) {
    std::string text = json::encode(bigSnapshot(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // The document is built anew in each iteration, so the time includes parsing, filling the
        // snapshot and freeing both.
        auto document = json::detail::parseDocument(text);
        FilterSnapshot snapshot{};
        // The empty CodingPath marks the root of the document.
        json::detail::readValue(document, snapshot, json::CodingPath{});
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// Uses the same sizes and unit as decodeSnapshot, so the rows compare directly.
BENCHMARK(decodeSnapshotStrictReader)->Arg(1500)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
