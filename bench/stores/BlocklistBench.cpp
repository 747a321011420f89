// Blocklists: installing a 1,000,000-entry list, its memory per entry, and a lookup with
// the parent-domain walk across three loaded lists.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "filter/stores/DNSBlocklists.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora {
namespace {

std::string listText(int entries, const std::string& tag) {
    std::string text;
    text.reserve(static_cast<std::size_t>(entries) * 36);
    for (int i = 0; i < entries; ++i) {
        text +=
            "0.0.0.0 h" + std::to_string(i) + "." + tag + std::to_string(i % 997) + ".example\n";
    }
    return text;
}

// Resident memory of the process in bytes (Linux).
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

void BM_InstallMillionEntryList(benchmark::State& state) {
    testing::TempDirectory temp;
    ManualClock clock;
    DNSBlocklists store(prepareDataDirectory(temp.file("data")), clock);
    const std::string text = listText(1'000'000, "ads");
    std::int64_t version = 0, entries = 0;
    for (auto _ : state) entries = store.install("ads_trackers", ++version, text);
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_InstallMillionEntryList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ListMemoryPerEntry(benchmark::State& state) {
    const std::string text = listText(1'000'000, "ads");
    double perEntry = 0, residentPerEntry = 0;
    for (auto _ : state) {
        ManualClock clock;
        DNSBlocklists store(DataDirectory{}, clock);  // memory only, no files
        double before = residentBytes();
        store.install("ads_trackers", 1, text);
        double after = residentBytes();
        auto names = static_cast<double>(store.distinctNames());
        perEntry = static_cast<double>(store.memoryBytes()) / names;
        residentPerEntry = (after - before) / names;
    }
    state.counters["table_bytes_per_entry"] = perEntry;
    state.counters["resident_bytes_per_entry"] = residentPerEntry;
}
BENCHMARK(BM_ListMemoryPerEntry)->Unit(benchmark::kMillisecond)->Iterations(1);

// Three installed lists of the given sizes, and 100,000 queried names: a hit in each list and
// a miss, each a sub-domain of the listed (or unlisted) name.
class ThreeLists {
  public:
    ThreeLists(int ads, int malware, int telemetry) {
        store_ = std::make_unique<DNSBlocklists>(prepareDataDirectory(temp_.file("data")), clock_);
        store_->install("ads_trackers", 1, listText(ads, "ads"));
        store_->install("malware_phishing", 1, listText(malware, "mal"));
        store_->install("telemetry", 1, listText(telemetry, "tel"));
        std::mt19937 random(7);
        auto pick = [&](int size) {
            return std::uniform_int_distribution<int>(0, size - 1)(random);
        };
        auto listed = [](const char* label, int n, const char* tag) {
            return std::string(label) + ".h" + std::to_string(n) + "." + tag +
                   std::to_string(n % 997) + ".example";
        };
        for (int i = 0; i < 100'000; ++i) {
            switch (i % 4) {
                case 0:
                    names.push_back(listed("www", pick(ads), "ads"));
                    break;
                case 1:
                    names.push_back(listed("api", pick(malware), "mal"));
                    break;
                case 2:
                    names.push_back(listed("cdn", pick(telemetry), "tel"));
                    break;
                default: {
                    int n = pick(1'000'000);
                    names.push_back("img.s" + std::to_string(n) + ".clean" + std::to_string(n) +
                                    ".example.org");
                    break;
                }
            }
        }
    }
    DNSBlocklists& store() { return *store_; }
    std::vector<std::string> names;

  private:
    testing::TempDirectory temp_;
    ManualClock clock_;
    std::unique_ptr<DNSBlocklists> store_;
};

// The largest lists the store is sized for: three of 1,000,000 names (their table is larger
// than this machine's last-level cache, so every lookup goes to memory).
ThreeLists& largestLists() {
    static ThreeLists lists(1'000'000, 1'000'000, 1'000'000);
    return lists;
}
// Lists of the sizes the public ad, malware and telemetry lists have today (a few hundred
// thousand, a hundred thousand and tens of thousands of names).
ThreeLists& typicalLists() {
    static ThreeLists lists(300'000, 150'000, 30'000);
    return lists;
}

// Names on one of the lists or on none, so both kinds of lookup show: most real queries are
// for names on no list. The names sit one after another in one buffer, as they would in the
// proxy's freshly read packets, so a lookup does not also pay for fetching its name from a
// cold heap block.
void lookupLoop(benchmark::State& state, ThreeLists& lists, bool listed) {
    const std::vector<std::string> categories{"ads_trackers", "malware_phishing", "telemetry"};
    std::string buffer;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t k = 0; k < lists.names.size(); ++k) {
        if ((k % 4 != 3) != listed) continue;
        spans.emplace_back(buffer.size(), lists.names[k].size());
        buffer += lists.names[k];
    }
    std::vector<std::string_view> names;
    for (auto [offset, length] : spans) names.emplace_back(buffer.data() + offset, length);
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        hits += lists.store().lookup(names[i], categories).has_value();
        if (++i == names.size()) i = 0;
    }
    benchmark::DoNotOptimize(hits);
}

void BM_LookupListedName(benchmark::State& state) {
    lookupLoop(state, largestLists(), true);
}
void BM_LookupUnlistedName(benchmark::State& state) {
    lookupLoop(state, largestLists(), false);
}
void BM_LookupListedNameTypicalLists(benchmark::State& state) {
    lookupLoop(state, typicalLists(), true);
}
void BM_LookupUnlistedNameTypicalLists(benchmark::State& state) {
    lookupLoop(state, typicalLists(), false);
}
// The fastest and slowest repetition beside the median: figures are read under load.
double fastest(const std::vector<double>& runs) {
    return *std::min_element(runs.begin(), runs.end());
}
double slowest(const std::vector<double>& runs) {
    return *std::max_element(runs.begin(), runs.end());
}
void lookupRuns(benchmark::internal::Benchmark* b) {
    b->Repetitions(9)->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", fastest)->ComputeStatistics("max", slowest);
}
BENCHMARK(BM_LookupListedName)->Apply(lookupRuns);
BENCHMARK(BM_LookupUnlistedName)->Apply(lookupRuns);
BENCHMARK(BM_LookupListedNameTypicalLists)->Apply(lookupRuns);
BENCHMARK(BM_LookupUnlistedNameTypicalLists)->Apply(lookupRuns);

}  // namespace
}  // namespace velmora
