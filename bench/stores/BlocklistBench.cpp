// Blocklists: installing a 1,000,000-entry list, its memory per entry, and a lookup with
// the parent-domain walk across three loaded lists.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

#include "filter/engine/DNSBlocklists.hpp"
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

class ThreeLists {
  public:
    static ThreeLists& shared() {
        static ThreeLists instance;
        return instance;
    }
    DNSBlocklists& store() { return *store_; }
    std::vector<std::string> names;

  private:
    ThreeLists() {
        store_ = std::make_unique<DNSBlocklists>(prepareDataDirectory(temp_.file("data")), clock_);
        store_->install("ads_trackers", 1, listText(1'000'000, "ads"));
        store_->install("malware_phishing", 1, listText(1'000'000, "mal"));
        store_->install("telemetry", 1, listText(1'000'000, "tel"));
        std::mt19937 random(7);
        std::uniform_int_distribution<int> index(0, 999'999);
        for (int i = 0; i < 100'000; ++i) {
            int n = index(random);
            switch (i % 4) {  // a hit in each list, and a miss, each with a sub-domain
                case 0:
                    names.push_back("www.h" + std::to_string(n) + ".ads" + std::to_string(n % 997) +
                                    ".example");
                    break;
                case 1:
                    names.push_back("api.h" + std::to_string(n) + ".mal" + std::to_string(n % 997) +
                                    ".example");
                    break;
                case 2:
                    names.push_back("cdn.h" + std::to_string(n) + ".tel" + std::to_string(n % 997) +
                                    ".example");
                    break;
                default:
                    names.push_back("img.s" + std::to_string(n) + ".clean" + std::to_string(n) +
                                    ".example.org");
                    break;
            }
        }
    }
    testing::TempDirectory temp_;
    ManualClock clock_;
    std::unique_ptr<DNSBlocklists> store_;
};

// Names on one of the lists (a sub-domain of a listed name) or on none, so both kinds of
// lookup show: most real queries are for names on no list. The names sit one after
// another in one buffer, as they would in the proxy's freshly read packets, so a lookup
// does not also pay for fetching its name from a cold heap block.
void lookupLoop(benchmark::State& state, bool listed) {
    auto& lists = ThreeLists::shared();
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
    lookupLoop(state, true);
}
void BM_LookupUnlistedName(benchmark::State& state) {
    lookupLoop(state, false);
}
BENCHMARK(BM_LookupListedName)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_LookupUnlistedName)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace velmora
