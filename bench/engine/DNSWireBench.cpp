// Time to read the question of typical DNS queries.
#include <benchmark/benchmark.h>

#include <vector>

#include "filter/engine/DNSWire.hpp"

namespace velmora {
namespace {

// Assembles DNS queries byte by byte, then times parsing the question from four of them in turn
// and building the blocked answer to one whose question was parsed before the loop.
std::vector<std::uint8_t> query(std::initializer_list<std::string_view> labels,
                                std::uint16_t type) {
    // The header asks for recursion and announces one question and one additional record, the OPT
    // record appended below.
    std::vector<std::uint8_t> m = {0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 1};
    for (auto l : labels) {
        m.push_back(static_cast<std::uint8_t>(l.size()));
        m.insert(m.end(), l.begin(), l.end());
    }
    // The zero byte ends the name; type and class follow with the high byte first, so type 65
    // becomes 0, 65.
    m.insert(m.end(), {0, std::uint8_t(type >> 8), std::uint8_t(type), 0, 1});
    // An EDNS OPT record, as most resolvers send.
    m.insert(m.end(), {0, 0, 41, 0x10, 0, 0, 0, 0, 0, 0, 0});
    return m;
}

void parseQuestion(benchmark::State& state) {
    const std::vector<std::vector<std::uint8_t>> queries = {
        query({"www", "example", "com"}, 1),
        query({"Clients4", "Google", "com"}, 28),
        query({"e6858", "dsce9", "akamaiedge", "net"}, 65),
        query({"a", "b"}, 1),
    };
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask cycles through the queries only because there are exactly four.
        auto q = DNSQuestion::parse(queries[i++ & 3]);
        benchmark::DoNotOptimize(q);
    }
}

void blockedAnswer(benchmark::State& state) {
    const auto q = query({"ads", "example", "com"}, 1);
    const auto question = *DNSQuestion::parse(q);
    for (auto _ : state) {
        auto r = blockedResponse(q, question);
        benchmark::DoNotOptimize(r);
    }
}

BENCHMARK(parseQuestion)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(blockedAnswer);

}  // namespace
}  // namespace velmora
