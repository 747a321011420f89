// Time per decision with 10, 1,000 and 10,000 rules spread over 500 apps (a fifth of them domain
// or host rules, a few rules for every app), on a mix of flows like a desktop's: mostly HTTPS by
// name from apps with rules, some by address only, DNS, local traffic, inbound connections,
// Apple software and apps without a rule. "Scan" walks all rules per flow; "Prepared" uses the
// prepared policy made once per policy change; PreparePolicy gives its time and its bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "filter/engine/Engine.hpp"

namespace velmora {
namespace {

constexpr int kApps = 500;
constexpr Date kNow{1'800'000'000.0};

std::string appName(int i) {
    return "App" + std::to_string(i);
}
std::string domainName(int i) {
    return "service" + std::to_string(i) + ".example";
}

struct World {
    Policy policy;
    std::vector<FlowFacts> flows;
    std::optional<NetworkProfile> profile = NetworkProfile::builtIns()[0];
};

World makeWorld(int ruleCount) {
    std::mt19937 rng(ruleCount);
    World w;
    w.policy.rules.clear();
    w.policy.settings.newAppMode = NewAppMode::ask;
    const Date base = kNow - 86400;
    auto add = [&](FirewallRule r) {
        r.modified = base + static_cast<double>(rng() % 80000);
        r.created = r.modified;
        w.policy.rules.push_back(std::move(r));
    };
    // A few rules for every app: a global block of a tracker domain, LAN allowance, a DNS rule.
    {
        FirewallRule r;
        r.remote = RemoteMatch::domain("tracker.example");
        r.action = RuleAction::block;
        add(r);
        r.remote = RemoteMatch::localNetwork();
        r.action = RuleAction::allow;
        r.direction = RuleDirection::any;
        add(r);
        r.remote = RemoteMatch::cidr("203.0.113.0/24");
        r.action = RuleAction::block;
        add(r);
    }
    for (int i = static_cast<int>(w.policy.rules.size()); i < ruleCount; ++i) {
        FirewallRule r;
        const int a = static_cast<int>(rng() % kApps);
        r.appName = appName(a);
        r.appKey = "key:" + *r.appName;
        r.action = rng() % 4 == 0 ? RuleAction::block : RuleAction::allow;
        switch (rng() % 10) {
            case 0:
                r.remote = RemoteMatch::domain(domainName(static_cast<int>(rng() % 200)));
                break;
            case 1:
                r.remote = RemoteMatch::host("api." + domainName(static_cast<int>(rng() % 200)));
                break;
            case 2:
                r.remote = RemoteMatch::ip("198.51.100." + std::to_string(rng() % 250));
                break;
            case 3:
                r.remote = RemoteMatch::cidr("100.64." + std::to_string(rng() % 250) + ".0/24");
                break;
            case 4:
                r.remote = RemoteMatch::any();
                r.port = PortMatch::single(rng() % 2 ? 443 : 80);
                r.proto = RuleProtocol::tcp;
                break;
            case 5:
                r.remote = RemoteMatch::localNetwork();
                break;
            case 6:
                r.remote = RemoteMatch::any();
                r.direction = RuleDirection::inbound;
                r.port = PortMatch::range(5000, 6000);
                break;
            default:
                r.remote = RemoteMatch::any();
                break;
        }
        if (rng() % 50 == 0) r.expires = kNow + 3600;
        add(r);
    }

    // 1,024 flows: 70 % HTTPS by name from apps with rules, 10 % by address only, 5 % DNS to
    // the local resolver, 5 % local network, 3 % inbound, 4 % Apple software, 3 % new apps.
    for (int i = 0; i < 1024; ++i) {
        FlowFacts f;
        const int a = static_cast<int>(rng() % kApps);
        f.identity.key = "key:" + appName(a);
        f.identity.displayName = appName(a);
        f.identity.path = "/opt/" + appName(a);
        f.identity.signer = SignerKind::developerID;
        f.direction = FlowDirection::outbound;
        f.proto = FlowProtocol::tcp;
        f.remotePort = 443;
        f.localPort = 40000 + static_cast<int>(rng() % 20000);
        f.scope = NetScope::internet;
        const int kind = static_cast<int>(rng() % 100);
        if (kind < 70) {
            f.remoteHost =
                (rng() % 2 ? "api." : "www.") + domainName(static_cast<int>(rng() % 400));
            f.remoteAddress =
                "93.184." + std::to_string(rng() % 250) + "." + std::to_string(rng() % 250);
        } else if (kind < 80) {
            f.remoteAddress = "198.51.100." + std::to_string(rng() % 250);
        } else if (kind < 85) {
            f.proto = FlowProtocol::udp;
            f.remotePort = 53;
            f.remoteAddress = "192.168.1.1";
            f.scope = NetScope::localNetwork;
        } else if (kind < 90) {
            f.remoteAddress = "192.168.1." + std::to_string(rng() % 250);
            f.remotePort = 8009;
            f.scope = NetScope::localNetwork;
        } else if (kind < 93) {
            f.direction = FlowDirection::inbound;
            f.localPort = 5000 + static_cast<int>(rng() % 2000);
            f.remoteAddress = "10.0.0." + std::to_string(rng() % 250);
            f.scope = NetScope::localNetwork;
        } else if (kind < 97) {
            f.identity.signer = SignerKind::apple;
            f.identity.signingID = "com.apple.Safari";
            f.remoteHost = "www.apple.com";
            f.remoteAddress = "17.253.144.10";
        } else {
            f.identity.key = "key:Unknown" + std::to_string(i);
            f.identity.displayName = "Unknown" + std::to_string(i);
            f.remoteHost = "cdn.example.net";
            f.remoteAddress = "93.184.216.34";
        }
        // The flow source hands the engine the address parsed as well as its text.
        if (f.remoteAddress) f.remoteIP = IPAddress::parse(*f.remoteAddress);
        w.flows.push_back(std::move(f));
    }
    return w;
}

// The engine's time alone: the context stays the same from flow to flow here, so it is made
// once. `ContextPerFlow` makes it for every flow, as the core does.
template <bool Prepared, bool ContextPerFlow = false>
void decideFlows(benchmark::State& state) {
    const World w = makeWorld(static_cast<int>(state.range(0)));
    const PreparedPolicy prepared(w.policy.rules);
    const EngineContext shared{w.policy, true, false, kNow, profileOrNone(w.profile), true};
    std::size_t i = 0;
    for (auto _ : state) {
        const FlowFacts& facts = w.flows[i++ & 1023];
        if constexpr (ContextPerFlow) {
            const EngineContext context{w.policy, true, false, kNow, profileOrNone(w.profile), true};
            Decision d = Prepared ? decide(facts, context, prepared) : decide(facts, context);
            benchmark::DoNotOptimize(d);
        } else {
            Decision d = Prepared ? decide(facts, shared, prepared) : decide(facts, shared);
            benchmark::DoNotOptimize(d);
        }
    }
}

void prepare(benchmark::State& state) {
    const World w = makeWorld(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        PreparedPolicy prepared(w.policy.rules);
        bytes = prepared.memoryBytes();
        benchmark::DoNotOptimize(prepared);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The spread of the repetitions beside the median: figures taken on a shared machine are
// compared by min / median / max.
double fewest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
double most(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

void args(benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(1000)->Arg(10000)->Repetitions(7)->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", fewest)->ComputeStatistics("max", most);
}

BENCHMARK(decideFlows<true>)->Name("Decide/Prepared")->Apply(args);
BENCHMARK(decideFlows<true, true>)->Name("Decide/PreparedContextPerFlow")->Apply(args);
BENCHMARK(decideFlows<false>)->Name("Decide/Scan")->Apply(args);
BENCHMARK(prepare)->Name("PreparePolicy")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora
