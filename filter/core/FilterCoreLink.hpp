#pragma once
// What the content-filter provider needs of the firewall core: it registers itself so that
// paused flows can be resumed, and hands over flows, reports and the stop. The core is one
// (a flow passes the provider and then reaches the core); tests put a fake in its place.

#include <memory>

#include "platform/flows/ContentFilter.hpp"

namespace velmora {

class FilterCoreLink {
  public:
    virtual ~FilterCoreLink() = default;
    /// Registers the provider through which paused flows are resumed; the core holds it weakly.
    virtual void registerProvider(std::weak_ptr<ContentFilterProvider> provider) = 0;
    virtual FilterNewFlowVerdict handleNewFlow(const FilterFlow& flow) = 0;
    virtual void handleReport(const FilterReport& report) = 0;
    virtual void handleReports(const std::vector<FilterReport>& reports) {
        for (const FilterReport& report : reports) handleReport(report);
    }
    /// Writes the open records to the history, flushes the stores, and lets open prompts fall
    /// back if no app is connected shortly after.
    virtual void filterStopping() = 0;
};

}  // namespace velmora
