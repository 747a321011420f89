#pragma once
// The one core as the DNS proxy sees it, through its narrow interface (the content-filter
// provider talks to the core itself, the control-channel server through FirewallCoreXPC).

#include <memory>

#include "filter/core/FirewallCore.hpp"
#include "filter/extension/DNSProxyCore.hpp"

namespace velmora {

class CoreBridge final : public DNSProxyCore {
  public:
    explicit CoreBridge(std::shared_ptr<FirewallCore> core) : core_(std::move(core)) {}
    FirewallCore& core() { return *core_; }

    // DNS proxy.
    bool dnsVerdictBlocks(const std::optional<DNSQuestion>& question,
                          const std::optional<Bytes>& auditToken,
                          const std::string& upstream) override {
        return core_->dnsVerdict(question, auditToken, upstream).blocked;
    }
    void learnAnswers(const std::string& name, const Bytes& response) override {
        core_->learnAnswers(name, response);
    }
    void setDNSProxyRunning(bool running) override { core_->setDNSProxyRunning(running); }

  private:
    std::shared_ptr<FirewallCore> core_;
};

}  // namespace velmora
