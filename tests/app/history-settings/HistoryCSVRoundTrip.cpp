// Writes a 100,000-event history export with awkward fields (commas, quotes, line feeds, lone
// carriage returns, formula starts, non-ASCII text) to <dir>/history.csv, and beside it
// <dir>/expected.json: the fields a CSV reader must get back, one array per line. The python
// check (csv_round_trip.py) reads both.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/screens/history-settings/HistoryCSV.hpp"

using namespace velmora;

namespace {

// The formula starts include tab and carriage return. "a=b" has its equals sign inside, so it must
// come back unchanged.
const std::vector<std::string> kAwkward = {
    "plain",      "with, comma",  "say \"hi\"",
    "two\nlines", "lone\rreturn", "=1+2",
    "+cmd",       "-2",           "@SUM(A1)",
    "\tindent",   "\r",           "caf\xC3\xA9 \xE2\x86\x92 ok",
    "",           "a=b",          "\"quoted\"",
};

// Wraps around the list of 15, so event 16 gets "with, comma" again.
std::string awkward(std::size_t i) {
    return kAwkward[i % kAwkward.size()];
}

// What a reader must read back for a field the writer was given.
std::string readBack(const std::string& field) {
    // The writer is expected to put an apostrophe before a field that starts like a formula, so
    // "=1+2" reads back as "'=1+2". Only the first character counts.
    if (!field.empty() && std::string("=+-@\t\r").find(field[0]) != std::string::npos)
        return "'" + field;
    return field;
}

// Everything derives from i, so each run gives the same events. The different divisors mix present
// and absent fields; host, address and port are all absent at 0, 60, 120 and so on.
HistoryEvent event(std::size_t i) {
    HistoryEvent e;
    e.id = static_cast<std::int64_t>(i);
    e.time = Date{1741944413.0 - static_cast<double>(i)};
    // The prefix keeps app names from starting like a formula, so only the reason exercises the
    // apostrophe.
    e.appName = "App " + awkward(i);
    e.direction = i % 2 ? FlowDirection::inbound : FlowDirection::outbound;
    e.proto = i % 3 == 0 ? FlowProtocol::tcp : i % 3 == 1 ? FlowProtocol::udp : FlowProtocol::other;
    if (i % 4 != 0) e.remoteHost = "host" + std::to_string(i) + ".example.com";
    if (i % 5 != 0) e.remoteAddress = "10.0." + std::to_string(i % 256) + ".1";
    if (i % 6 != 0) e.remotePort = static_cast<std::int64_t>(i % 65536);
    e.scope = NetScope::internet;
    e.route = RouteKind::direct;
    e.verdict = i % 7 == 0 ? Verdict::blocked : Verdict::allowed;
    e.reason = awkward(i + 3);
    e.bytesIn = i * 1000;
    e.bytesOut = i;
    return e;
}

std::string text(const std::optional<std::string>& value) {
    return value.value_or("");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: history_csv_round_trip <directory>\n";
        return 2;
    }
    const std::string dir = argv[1];
    // Binary mode keeps line feeds as written on every platform.
    std::ofstream csv(dir + "/history.csv", std::ios::binary);
    std::ofstream expected(dir + "/expected.json", std::ios::binary);
    HistoryCSVWriter writer([&csv](std::string_view chunk) {
        // Returning the stream's state tells the writer when a write has failed.
        csv.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        return static_cast<bool>(csv);
    });
    for (std::size_t i = 0; i < 100000; ++i) {
        const HistoryEvent e = event(i);
        writer.add(e, false);
        // Fields must stand in the column order of the CSV. Absent values become empty strings,
        // since CSV can't tell the two apart.
        nlohmann::json row = {
            iso8601(e.time),
            readBack(e.appName),
            std::string(toString(e.direction)),
            std::string(toString(e.proto)),
            text(e.remoteHost),
            text(e.remoteAddress),
            e.remotePort ? std::to_string(*e.remotePort) : "",
            std::string(toString(e.scope)),
            std::string(toString(e.route)),
            std::string(toString(e.verdict)),
            readBack(e.reason),
            std::to_string(e.bytesIn),
            std::to_string(e.bytesOut),
        };
        // The dump escapes line breaks inside strings, which keeps one array per line.
        expected << row.dump() << '\n';
    }
    if (!writer.finish()) {
        std::cerr << "writing history.csv failed\n";
        return 1;
    }
    return 0;
}
