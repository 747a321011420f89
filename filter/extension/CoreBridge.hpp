#pragma once
// The one core as the three adapters see it: the control-channel server, the DNS proxy and the
// content-filter provider each reach FirewallCore through their own narrow interface.

#include <memory>

#include "filter/core/FirewallCore.hpp"
#include "filter/extension/DNSProxyCore.hpp"
#include "filter/extension/FilterCoreLink.hpp"
#include "filter/extension/XPCServerCore.hpp"

namespace velmora {

class CoreBridge final : public XPCServerCore, public DNSProxyCore, public FilterCoreLink {
public:
    explicit CoreBridge(std::shared_ptr<FirewallCore> core) : core_(std::move(core)) {}
    FirewallCore& core() { return *core_; }

    // Control channel.
    FilterSnapshot snapshot() override { return core_->snapshot(); }
    CommandResult perform(const FilterCommand& command) override { return core_->perform(command); }
    void queryHistory(const HistoryQuery& query, std::function<void(HistoryResult)> done) override {
        core_->queryHistory(query, std::move(done));
    }
    void answerPrompt(const UUID& promptID, const PromptDecision& decision) override {
        core_->answerPrompt(promptID, decision);
    }
    std::int64_t installBlocklist(const std::string& listID, std::int64_t version,
                                  std::string_view text) override {
        return core_->installBlocklist(listID, version, text);
    }
    std::vector<PromptRequest> pendingPromptRequests() override {
        return core_->pendingPromptRequests();
    }
    void clientDisconnected() override { core_->clientDisconnected(); }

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
