/*
 * Behind the calls stand two stored configurations, filter and dnsProxy, which the state queries
 * read and the other operations change. An operation first logs itself, then updates the stored
 * state if its scripted result allows it, and calls done last, so a callback that asks for the
 * state sees the new one. The callback runs before the call returns, so code under test must not
 * count on a later turn of the event loop.
 */
#pragma once
// A scriptable extension manager for tests of its users: it records what was asked and answers
// the asynchronous operations with the values a test sets, at once.

#include <string>
#include <vector>

#include "app/core/ExtensionManager.hpp"

namespace velmora::testing {

class FakeExtensionManager final : public ExtensionManager {
  public:
    void activate(bool userInitiated) override {
        log.push_back("activate");
        activations.push_back(userInitiated);
    }
    void deactivate() override {
        log.push_back("deactivate");
        ++deactivations;
    }
    // Kept in posted and handed on to onStatus when one is set. It leaves no entry in log, so
    // tests that compare the log's order do not see it.
    void post(ExtensionStatus status) override {
        posted.push_back(status);
        if (onStatus) onStatus(status);
    }
    void enableFilter(std::function<void(ExtensionStatus)> done) override {
        log.push_back("enableFilter");
        ++enableFilterCalls;
        // Unreachable is the result that counts as switched on here: the configuration is in
        // place, though the filter does not answer yet. Other results leave filter as it was.
        if (enableFilterResult.kind == ExtensionStatus::Kind::unreachable) filter = {true, true};
        done(enableFilterResult);
    }
    void filterState(std::function<void(ConfigurationState)> done) override { done(filter); }
    void dnsProxyState(std::function<void(ConfigurationState)> done) override { done(dnsProxy); }
    void setDNSProxy(bool enabled, std::function<void(std::optional<std::string>)> done) override {
        log.push_back(enabled ? "setDNSProxy(on)" : "setDNSProxy(off)");
        dnsProxyRequests.push_back(enabled);
        // A scripted error leaves the stored state untouched. Turning the proxy off keeps the
        // first field true, unlike removeConfigurations, which resets both fields.
        if (!setDNSProxyError) dnsProxy = {true, enabled};
        done(setDNSProxyError);
    }
    void disableFilter(std::function<void(bool)> done) override {
        log.push_back("disableFilter");
        ++disableFilterCalls;
        // When the save is scripted to fail, the filter stays enabled and done gets false.
        if (disableFilterSaves) filter.enabled = false;
        done(disableFilterSaves);
    }
    void removeConfigurations(std::function<void()> done) override {
        log.push_back("removeConfigurations");
        ++removeCalls;
        filter = {};
        dnsProxy = {};
        done();
    }

    // What the operations answer.
    ExtensionStatus enableFilterResult = ExtensionStatus::of(ExtensionStatus::Kind::unreachable);
    // Starts switched on, so a test of enabling has to clear it first to see the change.
    ConfigurationState filter{true, true};
    ConfigurationState dnsProxy{};
    std::optional<std::string> setDNSProxyError;
    bool disableFilterSaves = true;

    // What was asked.
    std::vector<bool> activations;
    int deactivations = 0;
    std::vector<ExtensionStatus> posted;
    int enableFilterCalls = 0;
    std::vector<bool> dnsProxyRequests;
    int disableFilterCalls = 0;
    int removeCalls = 0;
    // Every state-changing operation in the order asked.
    std::vector<std::string> log;
};

}  // namespace velmora::testing
