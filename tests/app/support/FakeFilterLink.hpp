#pragma once
// The in-memory twin of the link to the filtering service: it remembers every call so that a
// test answers it (or lets it fall back), and pushes deltas and prompts as the service would.
// Like the real link it completes each call once and delivers on the calling thread, which in
// the tests is the manual dispatcher's main queue.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/FilterLink.hpp"

namespace velmora::testing {

class FakeFilterLink final : public FilterLink {
  public:
    struct CommandCall {
        FilterCommand command;
        CommandReply reply;
    };
    struct QueryCall {
        HistoryQuery query;
        QueryReply reply;
    };
    struct InstallCall {
        std::string listID;
        std::int64_t version = 0;
        std::string text;
        CountReply reply;
    };

    void setCallbacks(FilterLinkCallbacks callbacks) override { callbacks_ = std::move(callbacks); }
    void connect() override {
        ++connectCalls;
        if (reachable && !connected_) {
            connected_ = true;
            if (callbacks_.onConnected) callbacks_.onConnected(version);
        }
    }
    bool isConnected() const override { return connected_; }
    void handleDisconnect() override {
        if (!connected_) return;
        connected_ = false;
        failPending();
        if (callbacks_.onDisconnected) callbacks_.onDisconnected();
    }

    void fetchSnapshot(SnapshotReply reply) override {
        if (!connected_) return reply(std::nullopt);
        snapshotCalls.push_back(std::move(reply));
    }
    void perform(const FilterCommand& command, CommandReply reply) override {
        if (!connected_) return reply(unreachableCommandResult());
        commands.push_back({command, std::move(reply)});
    }
    void query(const HistoryQuery& query, QueryReply reply) override {
        if (!connected_) return reply(emptyHistoryResult());
        if (answerQuery) return reply(answerQuery(query));
        queries.push_back({query, std::move(reply)});
    }
    void installBlocklist(const std::string& listID, std::int64_t listVersion, std::string text,
                          CountReply reply) override {
        if (!connected_) return reply(0);
        installs.push_back({listID, listVersion, std::move(text), std::move(reply)});
    }
    void answer(const PromptDecision& decision) override {
        if (connected_) answers.push_back(decision);
    }

    // The service's side.
    void pushDelta(const LiveDelta& delta) {
        if (callbacks_.onDelta) callbacks_.onDelta(delta);
    }
    void showPrompt(const PromptRequest& request) {
        if (callbacks_.onPrompt) callbacks_.onPrompt(request);
    }
    void dismissPrompt(const UUID& id) {
        if (callbacks_.onDismissPrompt) callbacks_.onDismissPrompt(id);
    }
    // Answers the oldest waiting call of its kind.
    void replySnapshot(std::optional<FilterSnapshot> snapshot) {
        auto reply = std::move(snapshotCalls.front());
        snapshotCalls.pop_front();
        reply(std::move(snapshot));
    }
    void replyCommand(CommandResult result) {
        auto call = std::move(commands.front());
        commands.pop_front();
        call.reply(std::move(result));
    }
    void replyQuery(HistoryResult result) {
        auto call = std::move(queries.front());
        queries.pop_front();
        call.reply(std::move(result));
    }
    void replyInstall(std::int64_t count) {
        auto call = std::move(installs.front());
        installs.pop_front();
        call.reply(count);
    }
    // Every waiting call ends with its fallback, as when the connection drops.
    void failPending() {
        while (!snapshotCalls.empty()) replySnapshot(std::nullopt);
        while (!commands.empty()) replyCommand(unreachableCommandResult());
        while (!queries.empty()) replyQuery(emptyHistoryResult());
        while (!installs.empty()) replyInstall(0);
    }

    bool reachable = true;
    std::string version = "1.0";
    int connectCalls = 0;
    std::deque<SnapshotReply> snapshotCalls;
    std::deque<CommandCall> commands;
    std::deque<QueryCall> queries;
    std::deque<InstallCall> installs;
    std::vector<PromptDecision> answers;
    // When set, history queries are answered at once with what it returns, as a service with
    // a history database would (the screenshot run).
    std::function<HistoryResult(const HistoryQuery&)> answerQuery;

  private:
    FilterLinkCallbacks callbacks_;
    bool connected_ = false;
};

}  // namespace velmora::testing
