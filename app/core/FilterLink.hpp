#pragma once
// The app's one typed link to the filtering service: the extension's six requests and its
// three pushes, in the shared model's types. The channel implementation (XPCClient) is the only
// code of the app that reaches the control socket; tests drive an in-memory twin.
//
// Every call with a reply completes exactly once, on the app's main queue, in the order the
// replies arrived: with the service's answer, or with the call's fallback below when the
// service cannot be reached or its answer cannot be read.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/Command.hpp"
#include "model/History.hpp"
#include "model/Prompt.hpp"
#include "model/Snapshot.hpp"
#include "model/UUID.hpp"

namespace velmora {

// What the link hands its owner; each runs on the main queue, never under the link's lock.
struct FilterLinkCallbacks {
    std::function<void(const std::string& extensionVersion)> onConnected;
    std::function<void()> onDisconnected;
    std::function<void(const LiveDelta&)> onDelta;
    std::function<void(const PromptRequest&)> onPrompt;
    std::function<void(const UUID& promptID)> onDismissPrompt;
};

class FilterLink {
  public:
    using SnapshotReply = std::function<void(std::optional<FilterSnapshot>)>;
    using CommandReply = std::function<void(CommandResult)>;
    using QueryReply = std::function<void(HistoryResult)>;
    using CountReply = std::function<void(std::int64_t)>;

    virtual ~FilterLink() = default;

    // Set once, before the first connect.
    virtual void setCallbacks(FilterLinkCallbacks callbacks) = 0;
    // Opens a connection and registers; does nothing while a connection exists.
    virtual void connect() = 0;
    // True from the register reply until teardown.
    virtual bool isConnected() const = 0;
    // Tears the connection down (pending calls get their fallbacks, one onDisconnected).
    virtual void handleDisconnect() = 0;

    virtual void fetchSnapshot(SnapshotReply reply) = 0;
    virtual void perform(const FilterCommand& command, CommandReply reply) = 0;
    virtual void query(const HistoryQuery& query, QueryReply reply) = 0;
    virtual void installBlocklist(const std::string& listID, std::int64_t version,
                                  std::string text, CountReply reply) = 0;
    // Fire and forget; nothing is sent while not connected.
    virtual void answer(const PromptDecision& decision) = 0;
};

// The fallbacks of the calls with a reply.
inline constexpr const char* kExtensionUnreachableMessage =
    "The firewall extension isn't reachable right now.";
CommandResult unreachableCommandResult();
HistoryResult emptyHistoryResult();

}  // namespace velmora
