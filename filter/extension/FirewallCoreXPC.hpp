/*
 * Adapts FirewallCore to the interface the server calls by forwarding each request, with no state
 * or locking added. Completion callbacks are moved on to the core, so the core settles when and on
 * which thread they run. The adapter shares ownership, so the core lives at least as long as it
 * does; the pointer must not be null, because the forwarding calls dereference it unchecked.
 */
#pragma once
// The control-channel server's view of the extension's FirewallCore.

#include <memory>

#include "filter/core/FirewallCore.hpp"
#include "filter/extension/XPCServerCore.hpp"

namespace velmora {

class FirewallCoreXPC final : public XPCServerCore {
  public:
    explicit FirewallCoreXPC(std::shared_ptr<FirewallCore> core) : core_(std::move(core)) {}

    FilterSnapshot snapshot() override { return core_->snapshot(); }
    CommandResult perform(const FilterCommand& command) override { return core_->perform(command); }
    // Replaces the base default, which would call perform() and report at once; here the core's
    // callback form of perform takes over `done`.
    void performThen(const FilterCommand& command,
                     std::function<void(CommandResult)> done) override {
        core_->perform(command, std::move(done));
    }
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

    const std::shared_ptr<FirewallCore>& core() const { return core_; }

  private:
    std::shared_ptr<FirewallCore> core_;
};

}  // namespace velmora
