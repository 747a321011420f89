// Exporting a full history to CSV: 100,000 events through the streaming writer into a file
// sink, with hiding on and off. The rows are held once (the query's reply); the writer holds at
// most one chunk of text beside them, reported as peak_buffer_bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/screens/history-settings/HistoryCSV.hpp"

namespace velmora {
namespace {

// Makes a fixed set of synthetic history events and times how long a CSV writer takes to stream
// them into a temporary file. The events are built once, outside the timed loop, and both
// registered runs share them, so the hide argument is the only difference between the two results.
std::vector<HistoryEvent> events(std::size_t count) {
    std::vector<HistoryEvent> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        HistoryEvent e;
        e.id = static_cast<std::int64_t>(i);
        e.time = Date{1741944413.0 - static_cast<double>(i)};
        // The comma in every third name (rows 0, 3, 6 and so on) means the field has to be quoted
        // in CSV.
        e.appName = i % 3 ? "Firefox" : "Thunderbird, Mail";
        e.direction = i % 2 ? FlowDirection::inbound : FlowDirection::outbound;
        e.remoteHost = "cdn" + std::to_string(i % 400) + ".static.example.com";
        e.remoteAddress = "203.0." + std::to_string(i % 256) + "." + std::to_string(i % 200);
        e.remotePort = 443;
        e.scope = NetScope::internet;
        e.route = RouteKind::tunnel;
        e.verdict = i % 5 ? Verdict::allowed : Verdict::blocked;
        // Rows 0, 5, 10 and so on are blocked and get the longer text, which reads remoteHost and
        // so must come after it is set.
        e.reason = i % 5 ? "Your rule: Allow Firefox \xC2\xB7 outbound \xC2\xB7 to *.example.com."
                         : "DNS filtering is on, so DNS over HTTPS to " + *e.remoteHost +
                               " is blocked. The app falls back to the filtered system DNS.";
        e.bytesIn = i * 1711;
        e.bytesOut = i * 97;
        out.push_back(std::move(e));
    }
    return out;
}

void exportHistory(benchmark::State& state) {
    static const std::vector<HistoryEvent> rows = events(100000);
    const bool hide = state.range(0) != 0;
    std::size_t bytes = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        std::FILE* file = std::tmpfile();
        HistoryCSVWriter writer([file](std::string_view chunk) {
            return std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
        });
        for (const HistoryEvent& e : rows) writer.add(e, hide);
        if (!writer.finish()) state.SkipWithError("write failed");
        // The file starts empty, so the position after the last write is its size; ftell also
        // counts bytes still in the stdio buffer, so no flush is needed first.
        bytes = static_cast<std::size_t>(std::ftell(file));
        peak = writer.peakBuffer();
        std::fclose(file);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["peak_buffer_bytes"] = static_cast<double>(peak);
    // Counts rows, not exports, so the reported rate is rows per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(exportHistory)->Arg(0)->Arg(1)->ArgName("hide")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
