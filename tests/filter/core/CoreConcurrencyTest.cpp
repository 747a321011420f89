// Flows, reports, answers, commands, DNS queries and app changes on several threads at once:
// no race (run under ThreadSanitizer), no deadlock, and every held flow resumed exactly once.

#include <thread>

#include "tests/filter/core/CoreTestSupport.hpp"

namespace velmora {
namespace {

using Kind = FilterNewFlowVerdict::Kind;

// Counts every resumption, also one that arrives between the pause verdict's return and the
// moment a host would have noted the pause, so that only the core's behaviour is measured.
class CountingHost final : public ContentFilterHost {
  public:
    ~CountingHost() override { detach(); }
    FilterNewFlowVerdict inject(const FilterFlow& flow) {
        return provider()->handleNewFlow(flow);
    }
    std::map<FlowIdentifier, int> resumed() const {
        std::lock_guard hold(mutex_);
        return resumed_;
    }

  protected:
    void applySettings(const FilterSettings&, FilterCompletion done) override {
        done(std::nullopt);
    }
    void resume(const FilterFlow& flow, const FilterNewFlowVerdict&) override {
        std::lock_guard hold(mutex_);
        ++resumed_[flow.identifier];
    }
    void teardown() override {}

  private:
    mutable std::mutex mutex_;
    std::map<FlowIdentifier, int> resumed_;
};

TEST_F(CoreTest, EveryHeldFlowIsResumedExactlyOnceUnderConcurrentTraffic) {
    setNewAppMode(NewAppMode::ask);
    CountingHost counting;
    auto countingProvider = std::make_shared<testing::ForwardingProvider>(core);
    counting.start(*countingProvider, [](std::optional<std::string>) {});
    core->registerProvider(countingProvider);
    std::vector<Bytes> tokens;
    for (int i = 0; i < 4; ++i) tokens.push_back(unsignedApp("busy" + std::to_string(i)));

    constexpr int kFlowThreads = 4;
    constexpr int kFlowsPerThread = 150;
    std::mutex seenMutex;
    std::vector<FilterFlow> paused;
    std::vector<FilterFlow> settledAtOnce;
    std::atomic<bool> flowsDone{false};
    std::atomic<bool> anyPaused{false};
    std::atomic<int> running{kFlowThreads};

    std::vector<std::thread> threads;
    for (int t = 0; t < kFlowThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFlowsPerThread; ++i) {
                // Few destinations, so flows join prompts, and many, so the cap is reached.
                auto flow =
                    flowTo(tokens[(t + i) % tokens.size()],
                           "198.51." + std::to_string(i % 3) + "." + std::to_string(i % 70 + 1));
                auto verdict = counting.inject(flow);
                if (verdict.kind == Kind::pause) anyPaused = true;
                std::lock_guard hold(seenMutex);
                (verdict.kind == Kind::pause ? paused : settledAtOnce).push_back(flow);
            }
            running.fetch_sub(1);
        });
    }
    threads.emplace_back([&] {  // reports for whatever has been seen
        while (running.load() > 0) {
            std::vector<FilterFlow> flows;
            {
                std::lock_guard hold(seenMutex);
                flows = settledAtOnce;
            }
            for (std::size_t i = 0; i < flows.size(); i += 7) {
                core->handleReport({flows[i], FilterReportEvent::statistics, i, i});
                if (i % 3 == 0) {
                    core->handleReport({flows[i], FilterReportEvent::flowClosed, i, i});
                }
            }
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] {  // answers, some twice
        std::size_t answered = 0;
        while (running.load() > 0) {
            auto shown = clients.shownPrompts();
            for (; answered < shown.size(); ++answered) {
                const UUID id = shown[answered].id;
                const auto action = answered % 2 ? RuleAction::allow : RuleAction::block;
                const auto scope =
                    answered % 5 ? PromptScope::thisDestination : PromptScope::anyDestination;
                core->answerPrompt(id, PromptDecision{id, action, PromptDuration::once, scope});
                if (answered % 4 == 0) core->answerPrompt(id, std::nullopt);
            }
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] {  // DNS, list installs, registrations and apps coming and going
        int i = 0;
        while (running.load() > 0) {
            DNSQuestion q;
            q.name = "q" + std::to_string(i % 50) + ".example";
            q.qtype = 1;
            core->dnsVerdict(q, tokens[i % tokens.size()], "192.0.2.53");
            core->pendingPromptRequests();
            if (i % 25 == 0) core->setDNSProxyRunning(i % 50 == 0);
            // The app stays until a flow has waited on it: with no app a flow is never held, and
            // a starved flow thread could otherwise find it gone every time.
            if (i % 40 == 0 && anyPaused.load()) {
                clients.connected = (i / 40) % 3 == 0 ? 0 : 1;
                core->clientDisconnected();
            }
            ++i;
        }
        clients.connected = 1;
    });
    threads.emplace_back([&] {  // commands and snapshots of the app
        const std::string key = identityOf(tokens[0]).key;
        const std::string other = identityOf(tokens[1]).key;
        int i = 0;
        while (running.load() > 0) {
            FirewallSettings settings = access->policy().settings;
            settings.askFallback = i % 2 ? RuleAction::allow : RuleAction::block;
            core->perform(FilterCommand{FilterCommand::SetSettings{settings}});
            FirewallRule rule;
            rule.appKey = other;
            rule.remote = RemoteMatch::domain("c" + std::to_string(i % 20) + ".example");
            rule.action = RuleAction::block;
            core->perform(FilterCommand{FilterCommand::UpsertRule{rule}});
            if (i % 3 == 0) core->perform(FilterCommand{FilterCommand::DeleteRule{rule.id}});
            core->perform(FilterCommand{FilterCommand::MarkReviewed{key}});
            core->perform(FilterCommand{FilterCommand::VPNHint{"connected", "wireguard", "x"}});
            core->snapshot();
            ++i;
        }
    });
    threads.emplace_back([&] {  // the clock: time-outs, release checks and timers fire meanwhile
        while (running.load() > 0) {
            dispatcher.advance(0.25);
            std::this_thread::yield();
        }
        flowsDone = true;
    });
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(flowsDone);

    dispatcher.advance(61);  // whatever is still open times out
    EXPECT_EQ(access->pendingCount(), 0u);

    auto resumed = counting.resumed();
    for (const auto& flow : paused) EXPECT_EQ(resumed[flow.identifier], 1);
    for (const auto& flow : settledAtOnce) EXPECT_EQ(resumed.count(flow.identifier), 0u);
    EXPECT_EQ(paused.size() + settledAtOnce.size(),
              static_cast<std::size_t>(kFlowThreads * kFlowsPerThread));
    EXPECT_FALSE(paused.empty());
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(SharedCore, TwoThreadsAskingAtOnceGetOneCore) {
    // Lives as long as the process's core does.
    static ManualDispatcher dispatcher;
    static testing::TempDirectory directory;
    static FakeClients clients;
    static testing::TestApps apps;
    std::atomic<int> made{0};
    auto make = [&] {
        made.fetch_add(1);
        return apps.environment(dispatcher, directory.path(), clients);
    };
    std::shared_ptr<FirewallCore> first, second;
    std::thread a([&] { first = FirewallCore::shared(make); });
    std::thread b([&] { second = FirewallCore::shared(make); });
    a.join();
    b.join();
    EXPECT_EQ(made.load(), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(FirewallCore::shared(make), first);
}

}  // namespace
}  // namespace velmora
