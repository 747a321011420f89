// The content-filter provider forwards to the core and reports its start and stop.

#include <gtest/gtest.h>

#include "filter/extension/FilterDataProvider.hpp"
#include "platform/flows/inmemory/InMemoryContentFilter.hpp"

namespace velmora {
namespace {

// Runs a FilterDataProvider between an in-memory host and a fake core and checks what reaches each
// side. The host starts the provider, injects flows and reports and keeps the settings and
// resumptions it was given, while the core notes its calls by name in arrival order. One test
// follows a session from start to stop; the other makes applying the settings fail.
class FakeCore final : public FilterCoreLink {
  public:
    std::weak_ptr<ContentFilterProvider> provider;
    std::vector<std::string> calls;
    void registerProvider(std::weak_ptr<ContentFilterProvider> p) override {
        provider = std::move(p);
    }
    FilterNewFlowVerdict handleNewFlow(const FilterFlow& flow) override {
        calls.push_back("flow");
        return flow.isSocketFlow ? FilterNewFlowVerdict::pause()
                                 : FilterNewFlowVerdict::allow();
    }
    void handleReport(const FilterReport&) override { calls.push_back("report"); }
    void filterStopping() override { calls.push_back("stopping"); }
};

TEST(FilterDataProvider, StartAppliesTheEveryFlowRuleRegistersAndLogs) {
    ScopedLogCapture log;
    FakeCore core;
    // Shared ownership is needed here: the core is handed only a weak_ptr, and its lock() below
    // yields the provider only while a shared owner lives.
    auto shared = std::make_shared<FilterDataProvider>(core, extensionLogger());
    FilterDataProvider& provider = *shared;
    InMemoryContentFilterHost host;
    // A result that tests false means the start succeeded; on failure the same call hands back the
    // error text.
    EXPECT_FALSE(host.startProvider(provider));
    EXPECT_EQ(core.provider.lock().get(), &provider);
    ASSERT_EQ(host.appliedSettings().size(), 1u);
    EXPECT_EQ(host.appliedSettings()[0], FilterSettings::everyFlow());
    EXPECT_TRUE(log.sink().contains(LogLevel::info, "filter started"));

    auto flow = makeTestSocketFlow("198.51.100.7", "443");
    EXPECT_EQ(host.injectFlow(flow), FilterNewFlowVerdict::pause());
    // The socket flow was paused, so its final verdict comes separately and must reach the host
    // unchanged.
    provider.resumeFlow(flow, FilterNewFlowVerdict::drop());
    ASSERT_EQ(host.resumptions().size(), 1u);
    EXPECT_EQ(host.resumptions()[0].verdict, FilterNewFlowVerdict::drop());

    FilterFlow other;
    other.isSocketFlow = false;
    EXPECT_EQ(host.injectFlow(other), FilterNewFlowVerdict::allow());
    host.injectReport({flow, FilterReportEvent::flowClosed, 10, 20});

    host.stop(5);
    EXPECT_TRUE(log.sink().contains(LogLevel::info, "filter stopping, reason 5"));
    // The resumption leaves no entry, since it goes to the host and not to the core.
    EXPECT_EQ(core.calls, (std::vector<std::string>{"flow", "flow", "report", "stopping"}));
}

TEST(FilterDataProvider, FailedApplyIsLoggedAndHandedBack) {
    ScopedLogCapture log;
    FakeCore core;
    auto shared = std::make_shared<FilterDataProvider>(core, extensionLogger());
    FilterDataProvider& provider = *shared;
    InMemoryContentFilterHost host;
    // Set before the start, because the settings are applied during it.
    host.failApplyWith("netfilter is not available");
    EXPECT_EQ(host.startProvider(provider), "netfilter is not available");
    EXPECT_TRUE(log.sink().contains(LogLevel::error,
                                    "applying filter settings failed: netfilter is not available"));
    EXPECT_FALSE(host.isStarted());
}

}  // namespace
}  // namespace velmora
