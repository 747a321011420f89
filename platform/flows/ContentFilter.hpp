#pragma once
// The content filter as two halves. `ContentFilterProvider` is the firewall's side: the platform
// starts and stops it and hands it every new flow and every byte report; from it the firewall
// applies its filter settings and resumes flows it paused. `ContentFilterHost` is the platform's
// side: an in-memory host that tests drive, or the netfilter host on Linux.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/flows/FilterFlow.hpp"

namespace velmora {

/// Error text (a localized description) or none on success.
using FilterCompletion = std::function<void(std::optional<std::string> error)>;

enum class NetworkRuleProtocol { any, tcp, udp };
enum class NetworkRuleDirection { any, outbound, inbound };

/// Which flows a filter rule covers. Networks absent (prefix 0) match every address.
struct NetworkRule {
    std::optional<HostEndpoint> remoteNetwork;
    int remotePrefix = 0;
    std::optional<HostEndpoint> localNetwork;
    int localPrefix = 0;
    NetworkRuleProtocol protocol = NetworkRuleProtocol::any;
    NetworkRuleDirection direction = NetworkRuleDirection::any;
    bool operator==(const NetworkRule&) const = default;
};

enum class FilterRuleAction { allow, drop, filterData };

struct FilterRule {
    NetworkRule networkRule;
    /// filterData hands every matching flow to the provider's handleNewFlow.
    FilterRuleAction action = FilterRuleAction::filterData;
    bool operator==(const FilterRule&) const = default;
};

struct FilterSettings {
    std::vector<FilterRule> rules;
    /// What happens to flows no rule matches.
    FilterRuleAction defaultAction = FilterRuleAction::allow;
    bool operator==(const FilterSettings&) const = default;

    /// One rule sending every flow to the provider, allow by default.
    static FilterSettings everyFlow() {
        return {{FilterRule{NetworkRule{}, FilterRuleAction::filterData}}, FilterRuleAction::allow};
    }
};

class ContentFilterHost;

class ContentFilterProvider {
  public:
    virtual ~ContentFilterProvider();

    /// The filter is being switched on; the provider applies its settings and then calls
    /// `completion` with the outcome (an error makes the start fail).
    virtual void startFilter(FilterCompletion completion) = 0;
    /// The filter is being switched off; `completion` must be called once the provider is done.
    virtual void stopFilter(int reason, std::function<void()> completion) = 0;
    /// Called for every new flow, possibly concurrently. Must not block on the user.
    virtual FilterNewFlowVerdict handleNewFlow(const FilterFlow& flow) = 0;
    /// Called for flows whose allow verdict asked for reports.
    virtual void handleReport(const FilterReport& report) = 0;
    /// Several reports at once, in order (a host that gathers them calls this, so that a
    /// provider can take its locks once for all of them).
    virtual void handleReports(const std::vector<FilterReport>& reports) {
        for (const FilterReport& report : reports) handleReport(report);
    }

    /// Applies filter settings through the host the provider is started on; without a host the
    /// completion gets an error at once.
    void apply(const FilterSettings& settings, FilterCompletion completion);
    /// Gives a paused flow its final verdict (allow or drop). Ignored without a host, for a
    /// flow that is not paused, or for a pause verdict.
    void resumeFlow(const FilterFlow& flow, const FilterNewFlowVerdict& verdict);

  private:
    friend class ContentFilterHost;
    std::atomic<ContentFilterHost*> host_{nullptr};
};

class ContentFilterHost {
  public:
    virtual ~ContentFilterHost();

    /// Attaches `provider` and runs its startFilter; `completion` hears the start's outcome.
    /// After a failed start the provider is detached again and the host holds nothing.
    void start(ContentFilterProvider& provider, FilterCompletion completion);
    /// Runs the provider's stopFilter, then removes everything the host set up.
    void stop(int reason);

  protected:
    /// Called (once per apply) for the provider's settings.
    virtual void applySettings(const FilterSettings& settings, FilterCompletion completion) = 0;
    virtual void resume(const FilterFlow& flow, const FilterNewFlowVerdict& verdict) = 0;
    /// After the provider's stop, or after a failed start: undo what applySettings did.
    virtual void teardown() = 0;

    /// The started provider, or none.
    ContentFilterProvider* provider() const { return provider_.load(); }
    /// Hosts must call this from their destructor, before their own members go away.
    void detach();

  private:
    friend class ContentFilterProvider;
    std::atomic<ContentFilterProvider*> provider_{nullptr};
};

}  // namespace velmora
