#pragma once
// A scriptable extension manager for tests of its users: it records what was asked and answers
// the asynchronous operations with the values a test sets, at once.

#include <string>
#include <vector>

#include "app/core/ExtensionManager.hpp"

namespace velmora::testing {

class FakeExtensionManager final : public ExtensionManager {
  public:
    void activate(bool userInitiated) override { activations.push_back(userInitiated); }
    void deactivate() override { ++deactivations; }
    void post(ExtensionStatus status) override {
        posted.push_back(status);
        if (onStatus) onStatus(status);
    }
    void enableFilter(std::function<void(ExtensionStatus)> done) override {
        ++enableFilterCalls;
        done(enableFilterResult);
    }
    void filterState(std::function<void(ConfigurationState)> done) override { done(filter); }
    void dnsProxyState(std::function<void(ConfigurationState)> done) override { done(dnsProxy); }
    void setDNSProxy(bool enabled, std::function<void(std::optional<std::string>)> done) override {
        dnsProxyRequests.push_back(enabled);
        if (!setDNSProxyError) dnsProxy = {true, enabled};
        done(setDNSProxyError);
    }
    void disableFilter(std::function<void(bool)> done) override {
        ++disableFilterCalls;
        if (disableFilterSaves) filter.enabled = false;
        done(disableFilterSaves);
    }
    void removeConfigurations(std::function<void()> done) override {
        ++removeCalls;
        filter = {};
        dnsProxy = {};
        done();
    }

    // What the operations answer.
    ExtensionStatus enableFilterResult = ExtensionStatus::of(ExtensionStatus::Kind::unreachable);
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
};

}  // namespace velmora::testing
