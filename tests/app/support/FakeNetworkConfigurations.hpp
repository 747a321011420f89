#pragma once
// An in-memory store of the two configurations: it answers every call at once, from the values
// a test sets, fails the operations a test names, and logs the calls in order.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/NetworkConfigurations.hpp"

namespace velmora::testing {

class FakeNetworkConfigurations final : public NetworkConfigurations {
  public:
    void loadFilter(FilterLoaded done) override {
        auto error = step("loadFilter");
        done(error ? FilterConfiguration{} : filter, error);
    }
    void saveFilter(FilterConfiguration configuration, Done done) override {
        auto error = step("saveFilter");
        if (!error) filter = configuration;
        done(error);
    }
    void removeFilter(Done done) override {
        auto error = step("removeFilter");
        if (!error) filter = {};
        done(error);
    }
    void loadDNSProxy(DNSProxyLoaded done) override {
        auto error = step("loadDNSProxy");
        done(error ? DNSProxyConfiguration{} : dnsProxy, error);
    }
    void saveDNSProxy(DNSProxyConfiguration configuration, Done done) override {
        auto error = step("saveDNSProxy");
        if (!error) dnsProxy = configuration;
        done(error);
    }
    void removeDNSProxy(Done done) override {
        auto error = step("removeDNSProxy");
        if (!error) dnsProxy = {};
        done(error);
    }

    // The stored configurations.
    FilterConfiguration filter;
    DNSProxyConfiguration dnsProxy;
    // Operations (by name, e.g. "saveFilter") that fail with the given error.
    std::map<std::string, ConfigurationError> failures;
    // Every call, in order.
    std::vector<std::string> calls;

  private:
    std::optional<ConfigurationError> step(const std::string& name) {
        calls.push_back(name);
        auto it = failures.find(name);
        if (it == failures.end()) return std::nullopt;
        return it->second;
    }
};

}  // namespace velmora::testing
