#pragma once
// The one core as the DNS proxy and the content-filter provider see it, each through its own
// narrow interface (the control-channel server has FirewallCoreXPC).

#include <memory>

#include "filter/core/FirewallCore.hpp"
#include "filter/extension/DNSProxyCore.hpp"
#include "filter/extension/FilterCoreLink.hpp"

namespace velmora {

class CoreBridge final : public DNSProxyCore, public FilterCoreLink {
public:
    explicit CoreBridge(std::shared_ptr<FirewallCore> core) : core_(std::move(core)) {}
    FirewallCore& core() { return *core_; }

    // DNS proxy.
    bool dnsVerdictBlocks(const std::optional<DNSQuestion>& question,
                          const std::optional<platform::Bytes>& auditToken,
                          const std::string& upstream) override {
        return core_->dnsVerdict(question, auditToken, upstream).blocked;
    }
    void learnAnswers(const std::string& name, const platform::Bytes& response) override {
        core_->learnAnswers(name, response);
    }
    void setDNSProxyRunning(bool running) override { core_->setDNSProxyRunning(running); }

    // Content filter.
    void registerProvider(std::weak_ptr<platform::ContentFilterProvider> provider) override {
        core_->registerProvider(std::move(provider));
    }
    platform::FilterNewFlowVerdict handleNewFlow(const platform::FilterFlow& flow) override {
        return core_->handleNewFlow(flow);
    }
    void handleReport(const platform::FilterReport& report) override {
        core_->handleReport(report);
    }
    void filterStopping() override { core_->filterStopping(); }

private:
    std::shared_ptr<FirewallCore> core_;
};

}  // namespace velmora
