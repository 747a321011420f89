#pragma once
// The app core's link to the service over the test's ControlClient, each call answered as soon
// as the service replies (on the calling thread), so that the app core's updater and prompt
// center run against the real VelmoraFilter.

#include <memory>

#include "ControlClient.hpp"
#include "app/core/FilterLink.hpp"
#include "model/Json.hpp"

namespace velmora::testing {

class ControlClientLink final : public FilterLink {
  public:
    explicit ControlClientLink(ControlClient& client) : client_(client) {}

    void setCallbacks(FilterLinkCallbacks callbacks) override { callbacks_ = std::move(callbacks); }
    void connect() override {}
    bool isConnected() const override { return true; }
    void handleDisconnect() override {}

    void fetchSnapshot(SnapshotReply reply) override {
        auto body = client_.snapshot();
        reply(body ? json::tryDecode<FilterSnapshot>(*body) : std::nullopt);
    }
    void perform(const FilterCommand& command, CommandReply reply) override {
        auto body = client_.perform(json::encode(command));
        auto result = body ? json::tryDecode<CommandResult>(*body) : std::nullopt;
        reply(result ? *result : unreachableCommandResult());
    }
    void query(const HistoryQuery&, QueryReply reply) override { reply(emptyHistoryResult()); }
    void installBlocklist(const std::string& listID, std::int64_t version, std::string text,
                          CountReply reply) override {
        reply(client_.installBlocklist(listID, version, std::move(text)).value_or(0));
    }
    void answer(const PromptDecision& decision) override {
        client_.answerPrompt(json::encode(decision));
    }

  private:
    ControlClient& client_;
    FilterLinkCallbacks callbacks_;
};

}  // namespace velmora::testing
