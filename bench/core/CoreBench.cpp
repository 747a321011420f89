// The two hot paths of the core: the allow path of a new flow for a known app whose identity
// is cached (1,000 rules, 3,000 live records), and a DNS verdict with three 1,000,000-entry
// blocklists installed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "filter/core/FirewallCore.hpp"
#include "model/Json.hpp"
#include "platform/base/Files.hpp"
#include "platform/flows/inmemory/InMemoryContentFilter.hpp"
#include "tests/filter/core/CoreTestApps.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora {
namespace {

class SilentClients final : public AppClients {
  public:
    std::size_t connectedCount() const override { return 1; }
    void showPrompt(const PromptRequest&) override {}
    void dismissPrompt(const UUID&) override {}
    void pushDelta(const LiveDelta&) override {}
};

// `rules` rules over 500 apps, a fifth of them domain rules.
Policy policyWithRules(int rules) {
    Policy policy = Policy::defaults();
    for (int i = 0; i < rules; ++i) {
        FirewallRule rule;
        rule.appKey = "path:/usr/bin/app" + std::to_string(i % 500);
        rule.action = i % 3 ? RuleAction::allow : RuleAction::block;
        if (i % 5 == 0) {
            rule.remote = RemoteMatch::domain("site" + std::to_string(i) + ".example");
        } else {
            rule.remote = RemoteMatch::ip("198.51." + std::to_string(i / 250) + "." +
                                          std::to_string(i % 250 + 1));
        }
        policy.rules.push_back(rule);
    }
    return policy;
}

// A core on the system's dispatcher that starts with `policy`: the history store writes on
// its own thread, as in the extension.
struct BenchCore {
    explicit BenchCore(const Policy& policy) {
        writeFileAtomically(directory.file("policy.json"), json::encode(policy));
        filtering = std::make_unique<testing::FilteringCore>(
            apps.environment(systemDispatcher(), directory.path(), clients));
        core = filtering->core;
    }
    testing::TempDirectory directory;
    SilentClients clients;
    testing::TestApps apps;
    std::unique_ptr<testing::FilteringCore> filtering;
    std::shared_ptr<FirewallCore> core;
};

// The spread of the repetitions beside the median: figures taken on a shared machine are
// compared by min / median / max.
double fewest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
double most(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

void BM_AllowPathKnownApp(benchmark::State& state) {
    BenchCore bench(policyWithRules(1000));
    // 3,000 live records from many apps, then a known app with a matching allow rule.
    std::vector<Bytes> others;
    for (int i = 0; i < 50; ++i)
        others.push_back(bench.apps.unsignedApp("app" + std::to_string(i)));
    for (int i = 0; i < 3000; ++i) {
        bench.core->handleNewFlow(makeTestSocketFlow(
            "203.0.113." + std::to_string(i % 250 + 1), "443", others[i % others.size()]));
    }
    auto known = bench.apps.unsignedApp("app1");
    std::vector<FilterFlow> flows;
    for (int i = 0; i < 256; ++i) {
        flows.push_back(makeTestSocketFlow("198.51.0.2", "443", known));  // rule 1
    }
    if (bench.apps.identityOf(known).key != "path:/usr/bin/app1") {
        state.SkipWithError("the known app is not the one the rules name");
        return;
    }
    bench.core->handleNewFlow(flows[0]);  // the identity is cached from here on
    std::size_t i = 0;
    for (auto _ : state) {
        auto verdict = bench.core->handleNewFlow(flows[i++ % flows.size()]);
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(BM_AllowPathKnownApp)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", fewest)
    ->ComputeStatistics("max", most);

std::string millionNames(const std::string& tag) {
    std::string text;
    text.reserve(1'000'000 * 24);
    for (int i = 0; i < 1'000'000; ++i) {
        text += "host" + std::to_string(i) + "." + tag + ".example\n";
    }
    return text;
}

// Three installed 1,000,000-entry lists, all three enabled.
struct DNSBench {
    DNSBench() : bench(filteringPolicy()) {
        bench.core->installBlocklist("ads_trackers", 1, millionNames("ads"));
        bench.core->installBlocklist("malware_phishing", 1, millionNames("mal"));
        bench.core->installBlocklist("telemetry", 1, millionNames("tel"));
        asker = bench.apps.unsignedApp("browser");
    }
    static Policy filteringPolicy() {
        Policy policy = Policy::defaults();
        policy.dns.enabled = true;
        policy.dns.categories = {"ads_trackers", "malware_phishing", "telemetry"};
        return policy;
    }
    BenchCore bench;
    Bytes asker;
};

DNSQuestion questionFor(std::string name) {
    DNSQuestion q;
    q.name = std::move(name);
    q.qtype = 1;
    return q;
}

// A name on no list: the allow list, the essential names, the block list and the parent-domain
// walk through all three lists are gone through in full.
void BM_DNSVerdictUnlisted(benchmark::State& state) {
    static DNSBench dns;
    std::vector<DNSQuestion> questions;
    for (int i = 0; i < 256; ++i) {
        questions.push_back(questionFor("www.cdn" + std::to_string(i) + ".unlisted.example"));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto verdict =
            dns.bench.core->dnsVerdict(questions[i++ % questions.size()], dns.asker, "192.0.2.53");
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(BM_DNSVerdictUnlisted)->Repetitions(5)->ReportAggregatesOnly(true);

// A name in the last list tested: blocked, and handed to the history store.
void BM_DNSVerdictBlocked(benchmark::State& state) {
    static DNSBench dns;
    std::vector<DNSQuestion> questions;
    for (int i = 0; i < 256; ++i) {
        questions.push_back(questionFor("host" + std::to_string(i * 997) + ".tel.example"));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto verdict =
            dns.bench.core->dnsVerdict(questions[i++ % questions.size()], dns.asker, "192.0.2.53");
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(BM_DNSVerdictBlocked)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace velmora
