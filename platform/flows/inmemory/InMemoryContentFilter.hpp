#pragma once
// A content-filter host that tests and demos drive by hand: they start a provider, inject new
// flows and reports, and see the verdicts, the applied settings and every resumption.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/flows/ContentFilter.hpp"

namespace velmora {

class InMemoryContentFilterHost : public ContentFilterHost {
  public:
    struct Resumption {
        FilterFlow flow;
        FilterNewFlowVerdict verdict;
    };

    ~InMemoryContentFilterHost() override;

    /// Starts `provider` and returns the outcome of its start (the host completes in line).
    std::optional<std::string> startProvider(ContentFilterProvider& provider);
    /// Makes every later apply fail with `error` (none: succeed again).
    void failApplyWith(std::optional<std::string> error);

    /// Hands `flow` to the started provider and returns its verdict; a paused flow waits for
    /// resumeFlow. A resumption that comes while the provider is still deciding the flow is kept
    /// and applied as soon as the pause is returned. Without a started provider the flow is
    /// allowed, as the platform's default.
    FilterNewFlowVerdict injectFlow(const FilterFlow& flow);
    /// Hands `report` to the started provider (nothing without one).
    void injectReport(const FilterReport& report);

    std::vector<FilterSettings> appliedSettings() const;
    std::vector<Resumption> resumptions() const;
    bool isPaused(const FlowIdentifier& id) const;
    std::size_t pausedCount() const;
    bool isStarted() const { return provider() != nullptr; }

  protected:
    void applySettings(const FilterSettings& settings, FilterCompletion completion) override;
    void resume(const FilterFlow& flow, const FilterNewFlowVerdict& verdict) override;
    void teardown() override;

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> applyError_;
    std::vector<FilterSettings> applied_;
    std::vector<Resumption> resumptions_;
    std::map<FlowIdentifier, FilterFlow> paused_;
    // Flows in the provider's handleNewFlow, with the resumption that overtook their pause.
    std::map<FlowIdentifier, std::optional<FilterNewFlowVerdict>> deciding_;
};

/// A socket flow with fresh identifier, for tests: outbound TCP from 192.0.2.10:50000 to
/// `remoteHost`:`remotePort`.
FilterFlow makeTestSocketFlow(const std::string& remoteHost, const std::string& remotePort,
                              Bytes auditToken = {});

}  // namespace velmora
