/*
 * Exercises an in-memory filter host together with a scripted provider, and the text form of flow
 * identifiers. The host passes an injected flow to the started provider and returns its verdict; a
 * pause verdict leaves the flow held under its identifier until the provider resumes it with a
 * final one. Reports travel from host to provider, while settings and resumptions travel the other
 * way and are recorded by the host for the tests to read. A provider has to be started before
 * flows reach it, and a failed start, a stop or the destruction of either side breaks the
 * connection.
 */
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>

#include "platform/flows/inmemory/InMemoryContentFilter.hpp"

namespace velmora {
namespace {

/// A provider that applies the every-flow settings at start and answers flows by remote port:
/// 1 drop, 2 pause, anything else allow with reports.
class ScriptedProvider : public ContentFilterProvider {
  public:
    // The start's completion is handed on to apply, so the result of applying the settings becomes
    // the result of the start. The failed-apply test depends on this.
    void startFilter(FilterCompletion completion) override {
        apply(FilterSettings::everyFlow(), std::move(completion));
    }
    void stopFilter(int reason, std::function<void()> completion) override {
        // The reason is recorded before completion runs, so it is already there for whatever the
        // completion triggers.
        stopReasons.push_back(reason);
        completion();
    }
    FilterNewFlowVerdict handleNewFlow(const FilterFlow& flow) override {
        // Recorded ahead of the hook and the verdict, so flows with any outcome are listed,
        // including dropped ones.
        flows.push_back(flow);
        if (whileDeciding) whileDeciding(flow);
        // The endpoint is optional and must be checked before its port is read; a flow without one
        // gets a plain allow, with no reports.
        if (!flow.remoteEndpoint) return FilterNewFlowVerdict::allow();
        if (flow.remoteEndpoint->port == "1") return FilterNewFlowVerdict::drop();
        if (flow.remoteEndpoint->port == "2") return FilterNewFlowVerdict::pause();
        return FilterNewFlowVerdict::allowWithReports();
    }
    void handleReport(const FilterReport& report) override { reports.push_back(report); }

    /// Runs inside handleNewFlow, before the verdict goes back (an answer from elsewhere).
    std::function<void(const FilterFlow&)> whileDeciding;
    std::vector<FilterFlow> flows;
    std::vector<FilterReport> reports;
    std::vector<int> stopReasons;
};

TEST(FlowIdentifier, TextRoundTripsAndIsVersion4) {
    // The set exposes repeats: 50 random identifiers must leave 50 distinct texts.
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        FlowIdentifier id = FlowIdentifier::random();
        std::string text = id.text();
        ASSERT_EQ(text.size(), 36u);
        // In the 8-4-4-4-12 text form, index 14 is the version digit and index 19 the variant
        // digit, whose top bits are 10 and which is therefore 8, 9, A or B. In
        // 0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9 these are the 4 of 4071 and the 8 of 8293.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
        EXPECT_EQ(FlowIdentifier::parse(text), id);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 50u);
    EXPECT_FALSE(FlowIdentifier::parse("not-a-uuid"));
    // This has the right length of 36 and only hexadecimal digits, but no hyphens, so a check of
    // length and digits alone would let it through.
    EXPECT_FALSE(FlowIdentifier::parse("0123456789ABCDEF0123456789ABCDEF0123"));
    // Lower case is accepted when parsing, while the text written back is upper case.
    EXPECT_EQ(FlowIdentifier::parse("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9")->text(),
              "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
}

TEST(InMemoryContentFilter, StartAppliesSettingsAndFlowsGetTheProvidersVerdicts) {
    InMemoryContentFilterHost host;
    ScriptedProvider provider;
    // Before the start, flows pass as the platform's default and reach nobody.
    EXPECT_EQ(host.injectFlow(makeTestSocketFlow("192.0.2.1", "1")), FilterNewFlowVerdict::allow());
    EXPECT_TRUE(provider.flows.empty());

    ASSERT_EQ(host.startProvider(provider), std::nullopt);
    ASSERT_EQ(host.appliedSettings().size(), 1u);
    EXPECT_EQ(host.appliedSettings()[0], FilterSettings::everyFlow());

    struct Case {
        const char* port;
        FilterNewFlowVerdict verdict;
    } cases[] = {{"1", FilterNewFlowVerdict::drop()},
                 {"2", FilterNewFlowVerdict::pause()},
                 {"443", FilterNewFlowVerdict::allowWithReports()}};
    for (const Case& c : cases) {
        FilterFlow flow = makeTestSocketFlow("192.0.2.1", c.port, Bytes{1, 2, 3});
        EXPECT_EQ(host.injectFlow(flow), c.verdict) << c.port;
        EXPECT_EQ(provider.flows.back(), flow);
        // Only the port "2" row may leave the flow held; drop and allow settle it at once.
        EXPECT_EQ(host.isPaused(flow.identifier),
                  c.verdict.kind == FilterNewFlowVerdict::Kind::pause);
    }
    EXPECT_EQ(FilterNewFlowVerdict::allowWithReports().statisticsReportFrequency,
              FilterReportFrequency::low);

    // The report carries the flow as the provider received it, and has to arrive unchanged.
    FilterReport report{provider.flows.back(), FilterReportEvent::flowClosed, 10, 20};
    host.injectReport(report);
    ASSERT_EQ(provider.reports.size(), 1u);
    EXPECT_EQ(provider.reports[0], report);
}

TEST(InMemoryContentFilter, OnlyAPausedFlowIsResumedAndOnlyOnce) {
    InMemoryContentFilterHost host;
    ScriptedProvider provider;
    ASSERT_EQ(host.startProvider(provider), std::nullopt);
    // By the provider's script, port "2" is paused and port "80" is allowed with reports, so just
    // one of the two flows is waiting.
    FilterFlow held = makeTestSocketFlow("192.0.2.1", "2");
    FilterFlow allowed = makeTestSocketFlow("192.0.2.1", "80");
    host.injectFlow(held);
    host.injectFlow(allowed);

    provider.resumeFlow(allowed, FilterNewFlowVerdict::drop());  // not paused
    provider.resumeFlow(held, FilterNewFlowVerdict::pause());    // not a final verdict
    provider.resumeFlow(held, FilterNewFlowVerdict::allowWithReports());
    provider.resumeFlow(held, FilterNewFlowVerdict::drop());  // already resumed

    // Of the four calls above only the third counts. The pause verdict before it must be ignored
    // without using up the held flow, or the third would find nothing to resume.
    auto resumed = host.resumptions();
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].flow, held);
    EXPECT_EQ(resumed[0].verdict, FilterNewFlowVerdict::allowWithReports());
    EXPECT_EQ(host.pausedCount(), 0u);
}

TEST(InMemoryContentFilter, AResumptionThatOvertakesThePauseIsAppliedWhenThePauseComesBack) {
    using V = FilterNewFlowVerdict;
    struct Case {
        const char* name;
        const char* port;  // 2: the provider pauses, 1: it drops
        // Verdicts passed to resumeFlow while handleNewFlow is still running, in this order.
        std::vector<V> early;
        // The resumption the host should record, or nullopt when it should record none.
        std::optional<V> applied;
    } cases[] = {
        {"resumed while deciding", "2", {V::allowWithReports()}, V::allowWithReports()},
        {"only the first early resumption counts", "2", {V::drop(), V::allow()}, V::drop()},
        {"a final verdict makes an early resumption moot", "1", {V::allow()}, std::nullopt},
    };
    for (const Case& c : cases) {
        InMemoryContentFilterHost host;
        ScriptedProvider provider;
        ASSERT_EQ(host.startProvider(provider), std::nullopt);
        // At this moment the host has not yet received the pause, so the flow is not held. It has
        // to keep the first early verdict and apply it once the pause comes back; in the second
        // row that is drop, and the later allow is discarded.
        provider.whileDeciding = [&](const FilterFlow& f) {
            for (const V& v : c.early) provider.resumeFlow(f, v);
        };
        FilterFlow flow = makeTestSocketFlow("192.0.2.1", c.port);
        host.injectFlow(flow);
        // True in all rows for different reasons: a paused flow is resumed immediately by the kept
        // verdict, and a dropped flow was never held.
        EXPECT_FALSE(host.isPaused(flow.identifier)) << c.name;
        auto resumed = host.resumptions();
        ASSERT_EQ(resumed.size(), c.applied ? 1u : 0u) << c.name;
        if (c.applied) {
            EXPECT_EQ(resumed[0].flow, flow) << c.name;
            EXPECT_EQ(resumed[0].verdict, *c.applied) << c.name;
        }
        // The hook must be cleared before the next flow is injected, since it would resume that
        // flow as well and the final check for a pause would fail.
        provider.whileDeciding = nullptr;
        provider.resumeFlow(flow, V::drop());  // settled: a late resumption does nothing
        EXPECT_EQ(host.resumptions().size(), resumed.size()) << c.name;

        // The next flow is not touched by what was kept for this one.
        FilterFlow next = makeTestSocketFlow("192.0.2.1", "2");
        host.injectFlow(next);
        EXPECT_TRUE(host.isPaused(next.identifier)) << c.name;
    }
}

TEST(InMemoryContentFilter, FailedApplyFailsTheStartAndLeavesNothingAttached) {
    InMemoryContentFilterHost host;
    ScriptedProvider provider;
    host.failApplyWith("netfilter refused the rules");
    EXPECT_EQ(host.startProvider(provider), "netfilter refused the rules");
    EXPECT_FALSE(host.isStarted());
    // Settings that failed to apply are not recorded as applied.
    EXPECT_TRUE(host.appliedSettings().empty());
    std::optional<std::string> late;
    // The provider is no longer attached, so its own apply has to complete with an error. The
    // completion must run before apply returns, as the check follows directly.
    provider.apply(FilterSettings::everyFlow(), [&](auto error) { late = error; });
    EXPECT_TRUE(late.has_value());

    // Removing the failure lets the same host and provider start normally, so the failed attempt
    // left no state in the way.
    host.failApplyWith(std::nullopt);
    EXPECT_EQ(host.startProvider(provider), std::nullopt);
    EXPECT_TRUE(host.isStarted());
}

TEST(InMemoryContentFilter, StopRunsTheProvidersStopAndDetachesIt) {
    InMemoryContentFilterHost host;
    ScriptedProvider provider;
    ASSERT_EQ(host.startProvider(provider), std::nullopt);
    FilterFlow held = makeTestSocketFlow("192.0.2.1", "2");
    host.injectFlow(held);
    host.stop(7);
    EXPECT_EQ(provider.stopReasons, std::vector<int>{7});
    EXPECT_FALSE(host.isStarted());
    // Stopping forgets the held flow without recording a resumption, which is why the resumeFlow
    // below finds nothing to act on.
    EXPECT_EQ(host.pausedCount(), 0u);
    provider.resumeFlow(held, FilterNewFlowVerdict::drop());
    EXPECT_TRUE(host.resumptions().empty());
    host.stop(8);  // a second stop has nothing to stop
    EXPECT_EQ(provider.stopReasons.size(), 1u);
}

TEST(InMemoryContentFilter, EitherSideMayGoAwayFirst) {
    // Held by pointer so that the test can destroy the provider while a host is still using it.
    auto provider = std::make_unique<ScriptedProvider>();
    {
        InMemoryContentFilterHost host;
        ASSERT_EQ(host.startProvider(*provider), std::nullopt);
    }
    std::optional<std::string> error;
    // The first host is gone by now; apply must report an error through its completion and not
    // reach for the destroyed host.
    provider->apply(FilterSettings::everyFlow(), [&](auto e) { error = e; });
    EXPECT_TRUE(error.has_value());

    InMemoryContentFilterHost host;
    ASSERT_EQ(host.startProvider(*provider), std::nullopt);
    provider.reset();
    EXPECT_FALSE(host.isStarted());
    // The provider would have dropped port "1", so allow shows that the host fell back to its
    // default and did not call the destroyed provider.
    EXPECT_EQ(host.injectFlow(makeTestSocketFlow("192.0.2.1", "1")), FilterNewFlowVerdict::allow());
}

}  // namespace
}  // namespace velmora
