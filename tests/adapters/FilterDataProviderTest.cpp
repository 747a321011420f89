// The content-filter provider forwards to the core and reports its start and stop.

#include <gtest/gtest.h>

#include "filter/extension/FilterDataProvider.hpp"
#include "platform/flows/inmemory/InMemoryContentFilter.hpp"

namespace velmora {
namespace {

// Drives the provider between a recording core and an in-memory filter host, and checks what
// passes in each direction. The host injects flows and reports, the provider hands them to
// FakeCore, and the core's verdicts come back through the host. FakeCore pauses socket flows and
// allows others, so the verdict returned shows that the flow itself reached the core.
class FakeCore final : public FilterCoreLink {
  public:
    std::weak_ptr<platform::ContentFilterProvider> provider;
    std::vector<std::string> calls;
    void registerProvider(std::weak_ptr<platform::ContentFilterProvider> p) override {
        provider = std::move(p);
    }
    platform::FilterNewFlowVerdict handleNewFlow(const platform::FilterFlow& flow) override {
        calls.push_back("flow");
        return flow.isSocketFlow ? platform::FilterNewFlowVerdict::pause()
                                 : platform::FilterNewFlowVerdict::allow();
    }
    void handleReport(const platform::FilterReport&) override { calls.push_back("report"); }
    void filterStopping() override { calls.push_back("stopping"); }
};

TEST(FilterDataProvider, StartAppliesTheEveryFlowRuleRegistersAndLogs) {
    ScopedLogCapture log;
    FakeCore core;
    // The core holds the provider only weakly, so this pointer must live through the test; without
    // it the lock() below would give null.
    auto shared = std::make_shared<FilterDataProvider>(core, extensionLogger());
    FilterDataProvider& provider = *shared;
    platform::InMemoryContentFilterHost host;
    // startProvider() returns an error text or nothing, so false here means that the start
    // succeeded.
    EXPECT_FALSE(host.startProvider(provider));
    EXPECT_EQ(core.provider.lock().get(), &provider);
    ASSERT_EQ(host.appliedSettings().size(), 1u);
    EXPECT_EQ(host.appliedSettings()[0], platform::FilterSettings::everyFlow());
    EXPECT_TRUE(log.sink().contains(LogLevel::info, "filter started"));

    auto flow = platform::makeTestSocketFlow("198.51.100.7", "443");
    EXPECT_EQ(host.injectFlow(flow), platform::FilterNewFlowVerdict::pause());
    // The paused flow gets its final verdict past the core: the host records the resumption, and
    // core.calls gains no entry for it.
    provider.resumeFlow(flow, platform::FilterNewFlowVerdict::drop());
    ASSERT_EQ(host.resumptions().size(), 1u);
    EXPECT_EQ(host.resumptions()[0].verdict, platform::FilterNewFlowVerdict::drop());

    platform::FilterFlow other;
    other.isSocketFlow = false;
    EXPECT_EQ(host.injectFlow(other), platform::FilterNewFlowVerdict::allow());
    host.injectReport({flow, platform::FilterReportEvent::flowClosed, 10, 20});

    host.stop(5);
    EXPECT_TRUE(log.sink().contains(LogLevel::info, "filter stopping, reason 5"));
    // Two injected flows give two entries, and the order counts: the stop must reach the core
    // after the report.
    EXPECT_EQ(core.calls, (std::vector<std::string>{"flow", "flow", "report", "stopping"}));
}

// The host's error must come back to the caller unchanged, be logged behind a prefix, and leave
// the host not started.
TEST(FilterDataProvider, FailedApplyIsLoggedAndHandedBack) {
    ScopedLogCapture log;
    FakeCore core;
    auto shared = std::make_shared<FilterDataProvider>(core, extensionLogger());
    FilterDataProvider& provider = *shared;
    platform::InMemoryContentFilterHost host;
    host.failApplyWith("netfilter is not available");
    EXPECT_EQ(host.startProvider(provider), "netfilter is not available");
    EXPECT_TRUE(log.sink().contains(LogLevel::error,
                                    "applying filter settings failed: netfilter is not available"));
    EXPECT_FALSE(host.isStarted());
}

}  // namespace
}  // namespace velmora
