#pragma once
// Programs for the core's tests and benchmarks: audit tokens whose code identity the in-memory
// layer knows, the environment of a core built on them, and a content-filter provider that
// forwards to the core.

#include <memory>
#include <string>

#include "filter/core/FirewallCore.hpp"
#include "platform/identity/CodeIdentity.hpp"
#include "platform/flows/inmemory/InMemoryContentFilter.hpp"

namespace velmora::testing {

class TestApps {
  public:
    // A core's environment with the in-memory code identity layer of these apps.
    CoreEnvironment environment(Dispatcher& dispatcher, const std::string& dataDirectory,
                                AppClients& clients);
    // An unsigned program at /usr/bin/<name>; another `code` gives it another code hash.
    Bytes unsignedApp(const std::string& name, const std::string& code = "");
    // A program of the maker's team (developer ID) with that signing identifier and path.
    Bytes makerApp(const std::string& signingID, const std::string& path);
    // The identity a resolver of its own finds for the token.
    AppIdentity identityOf(const Bytes& token);

    std::shared_ptr<InMemoryCodeIdentity> codes = std::make_shared<InMemoryCodeIdentity>();
    std::shared_ptr<InMemoryAppBundles> bundles = std::make_shared<InMemoryAppBundles>();
    std::shared_ptr<InMemoryDynamicStore> store = std::make_shared<InMemoryDynamicStore>();
    std::shared_ptr<InMemoryInterfaceAddresses> addresses =
        std::make_shared<InMemoryInterfaceAddresses>();
    std::shared_ptr<InMemoryPathMonitor> pathMonitor = std::make_shared<InMemoryPathMonitor>();

  private:
    int nextPid_ = 1000;
};

// The content-filter provider of the tests: every flow and report goes to the core.
class ForwardingProvider final : public ContentFilterProvider {
  public:
    explicit ForwardingProvider(std::shared_ptr<FirewallCore> core) : core_(std::move(core)) {}
    void startFilter(FilterCompletion completion) override { completion(std::nullopt); }
    void stopFilter(int, std::function<void()> completion) override {
        core_->filterStopping();
        completion();
    }
    FilterNewFlowVerdict handleNewFlow(const FilterFlow& flow) override {
        return core_->handleNewFlow(flow);
    }
    void handleReport(const FilterReport& report) override {
        core_->handleReport(report);
    }

  private:
    std::shared_ptr<FirewallCore> core_;
};

// A core with the in-memory content-filter host started on a provider that forwards to it.
struct FilteringCore {
    explicit FilteringCore(CoreEnvironment environment);
    std::shared_ptr<FirewallCore> core;
    std::shared_ptr<ForwardingProvider> provider;
    InMemoryContentFilterHost host;  // stops before the provider and core go
};

}  // namespace velmora::testing
