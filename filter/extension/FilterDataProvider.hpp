#pragma once
// The content-filter provider: one rule that hands every flow to the firewall, allow by
// default. It keeps no state; the core decides everything.

#include "filter/core/FilterCoreLink.hpp"
#include "platform/base/Logger.hpp"

namespace velmora {

/// Owned by a shared pointer, so that the core can hold it weakly.
class FilterDataProvider final : public ContentFilterProvider,
                                 public std::enable_shared_from_this<FilterDataProvider> {
  public:
    FilterDataProvider(FilterCoreLink& core, Logger& logger) : core_(core), logger_(logger) {}

    void startFilter(FilterCompletion completion) override;
    void stopFilter(int reason, std::function<void()> completion) override;
    FilterNewFlowVerdict handleNewFlow(const FilterFlow& flow) override {
        return core_.handleNewFlow(flow);
    }
    void handleReport(const FilterReport& report) override { core_.handleReport(report); }
    void handleReports(const std::vector<FilterReport>& reports) override {
        core_.handleReports(reports);
    }

  private:
    FilterCoreLink& core_;
    Logger& logger_;
};

}  // namespace velmora
