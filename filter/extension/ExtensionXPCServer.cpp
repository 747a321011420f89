#include "filter/extension/ExtensionXPCServer.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "model/Json.hpp"
#include "platform/base/BundleInfo.hpp"
#include "platform/channel/ControlProtocol.hpp"

namespace velmora {

const char* const kUndecodableCommandMessage =
    "The firewall didn't understand that request. Update the app and the extension together.";

namespace {

// The JSON of a value, or an empty body when it cannot be encoded.
template <class T>
std::string encodeOrEmpty(const T& value) {
    return json::tryEncode(value).value_or(std::string());
}

// A frame for the message; with the body left out when the whole frame cannot be encoded
// (a body beyond the frame limit), so a reply or push is still sent.
std::string frameOf(ChannelMessage message) {
    try {
        return encodeFrame(message);
    } catch (const std::exception&) {
        message.body.clear();
        return encodeFrame(message);
    }
}

void replyData(const std::shared_ptr<ChannelConnection>& connection, std::uint64_t id,
               std::string body) {
    connection->sendFrame(frameOf(ChannelMessage::reply(id, std::nullopt, std::move(body))));
}

bool hasNoArgs(const ChannelMessage& m) {
    return m.args.empty();
}

}  // namespace

ExtensionXPCServer::ExtensionXPCServer(XPCServerConfig config) : config_(std::move(config)) {}

ExtensionXPCServer::~ExtensionXPCServer() {
    stop();
}

bool ExtensionXPCServer::start(const std::function<XPCServerCore&()>& makeCore,
                               std::string* error) {
    ChannelListenerOptions options;
    options.path = config_.socketPath;
    options.peerCheck = config_.peerCheck;
    options.limits = config_.limits;
    options.workerThreads = config_.workerThreads;
    options.connectionsPerUser = config_.connectionsPerUser;
    options.onAccept = [this](const Connection& connection) { return accept(connection); };
    listener_ = ChannelListener::start(std::move(options), error);
    if (!listener_) return false;

    XPCServerCore* made = nullptr;
    try {
        made = &makeCore();
    } catch (...) {
        // Requests that wait for the core are let go, and nobody is served.
        {
            std::lock_guard guard(coreMutex_);
            coreAbandoned_ = true;
        }
        coreReady_.notify_all();
        listener_.reset();
        throw;
    }
    {
        std::lock_guard guard(coreMutex_);
        core_ = made;
    }
    coreReady_.notify_all();
    return true;
}

void ExtensionXPCServer::stop() {
    // Closing the connections runs their close handling, which may still need the core.
    listener_.reset();
}

XPCServerCore* ExtensionXPCServer::core() {
    std::unique_lock guard(coreMutex_);
    coreReady_.wait(guard, [this] { return core_ != nullptr || coreAbandoned_; });
    return core_;
}

ConnectionHandlers ExtensionXPCServer::accept(const Connection& connection) {
    // Runs only for a peer that passed the check, before its first frame is read.
    {
        std::lock_guard guard(lock_);
        clients_.push_back(connection);
    }
    std::weak_ptr<ChannelConnection> weak = connection;
    return ConnectionHandlers{[this, weak](ChannelMessage message) {
                                  if (auto connection = weak.lock()) {
                                      handle(connection, std::move(message));
                                  }
                              },
                              [this, weak] { remove(weak.lock()); }};
}

void ExtensionXPCServer::remove(const Connection& connection) {
    std::size_t remaining;
    {
        std::lock_guard guard(lock_);
        if (connection) std::erase(clients_, connection);
        remaining = clients_.size();
    }
    if (remaining == 0) {
        if (auto* target = core()) target->clientDisconnected();
    }
}

std::size_t ExtensionXPCServer::connectedCount() const {
    std::lock_guard guard(lock_);
    return clients_.size();
}

void ExtensionXPCServer::handle(const Connection& connection, ChannelMessage message) {
    XPCServerCore* target = core();
    if (!target) {
        connection->close();
        return;
    }
    // Anything that is not one of the six requests in its exact form is a protocol violation.
    const auto& selector = message.selector;
    const bool call = message.kind == ChannelMessage::Kind::call;
    const bool withReply = call && message.id.has_value();
    const std::uint64_t id = message.id.value_or(0);

    if (withReply && hasNoArgs(message) && selector == kSelectorRegister) {
        handleRegister(*target, connection, id);
    } else if (withReply && hasNoArgs(message) && selector == kSelectorFetchSnapshot) {
        handleFetchSnapshot(*target, connection, id);
    } else if (withReply && hasNoArgs(message) && selector == kSelectorPerform) {
        handlePerform(*target, connection, id, message.body);
    } else if (withReply && hasNoArgs(message) && selector == kSelectorQuery) {
        handleQuery(*target, connection, id, message.body);
    } else if (call && !withReply && hasNoArgs(message) && selector == kSelectorAnswerPrompt) {
        handleAnswerPrompt(*target, message.body);
    } else if (withReply && selector == kSelectorInstallBlocklist && message.args.size() == 2 &&
               message.args[0].is_string() && message.args[1].is_number_integer()) {
        // A version beyond the signed 64-bit range is refused like an unknown list (reply 0),
        // never wrapped round into a negative number.
        const auto& version = message.args[1];
        if (version.is_number_unsigned() &&
            version.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            connection->sendFrame(frameOf(ChannelMessage::reply(id, nlohmann::json(0))));
            return;
        }
        handleInstallBlocklist(*target, connection, id, message.args[0].get<std::string>(),
                               version.get<std::int64_t>(), std::move(message.body));
    } else {
        connection->close();
    }
}

void ExtensionXPCServer::handleRegister(XPCServerCore& core, const Connection& connection,
                                        std::uint64_t id) {
    const std::string version =
        config_.shortVersion.empty() ? std::string(kDefaultShortVersion) : config_.shortVersion;
    connection->sendFrame(frameOf(ChannelMessage::reply(id, nlohmann::json(version))));
    // Every app sees the open prompts again, not only the one that registered.
    for (const auto& request : core.pendingPromptRequests()) showPrompt(request);
}

void ExtensionXPCServer::handleFetchSnapshot(XPCServerCore& core, const Connection& connection,
                                             std::uint64_t id) {
    replyData(connection, id, encodeOrEmpty(core.snapshot()));
}

void ExtensionXPCServer::handlePerform(XPCServerCore& core, const Connection& connection,
                                       std::uint64_t id, const std::string& body) {
    auto command = json::tryDecode<FilterCommand>(body);
    if (!command) {
        CommandResult result;
        result.ok = false;
        result.message = kUndecodableCommandMessage;
        replyData(connection, id, encodeOrEmpty(result));
        return;
    }
    // The reply leaves once the change is on disk; the connection goes on meanwhile, so the
    // commands of a burst share the writes.
    core.performThen(*command, [connection, id](CommandResult result) {
        replyData(connection, id, encodeOrEmpty(result));
    });
}

void ExtensionXPCServer::handleQuery(XPCServerCore& core, const Connection& connection,
                                     std::uint64_t id, const std::string& body) {
    auto query = json::tryDecode<HistoryQuery>(body);
    if (!query) {
        replyData(connection, id, encodeOrEmpty(HistoryResult{}));
        return;
    }
    // The reply leaves from the history store's queue.
    core.queryHistory(*query, [connection, id](HistoryResult result) {
        replyData(connection, id, encodeOrEmpty(result));
    });
}

void ExtensionXPCServer::handleAnswerPrompt(XPCServerCore& core, const std::string& body) {
    auto decision = json::tryDecode<PromptDecision>(body);
    if (!decision) return;  // dropped without a word
    core.answerPrompt(decision->promptID, *decision);
}

void ExtensionXPCServer::handleInstallBlocklist(XPCServerCore& core, const Connection& connection,
                                                std::uint64_t id, std::string listID,
                                                std::int64_t version, std::string text) {
    // Parsing a list can take a while: it runs on the utility queue, never on the connection's.
    auto work = [&core, connection, id, listID = std::move(listID), version,
                 text = std::move(text)] {
        const std::int64_t count = core.installBlocklist(listID, version, text);
        connection->sendFrame(frameOf(ChannelMessage::reply(id, nlohmann::json(count))));
    };
    if (config_.utilityQueue) {
        config_.utilityQueue->async(std::move(work));
    } else {
        work();
    }
}

void ExtensionXPCServer::broadcast(const std::string& frame) {
    std::vector<Connection> copy;
    {
        std::lock_guard guard(lock_);
        copy = clients_;
    }
    // Fire and forget: a client that has gone or cannot keep up is skipped.
    for (const auto& connection : copy) connection->sendFrame(frame);
}

void ExtensionXPCServer::showPrompt(const PromptRequest& request) {
    broadcast(frameOf(ChannelMessage::call(std::string(kSelectorShowPrompt), std::nullopt,
                                           nlohmann::json::array(), encodeOrEmpty(request))));
}

void ExtensionXPCServer::dismissPrompt(const UUID& promptID) {
    broadcast(frameOf(ChannelMessage::call(std::string(kSelectorDismissPrompt), std::nullopt,
                                           nlohmann::json::array({promptID.string()}))));
}

void ExtensionXPCServer::pushDelta(const LiveDelta& delta) {
    broadcast(frameOf(ChannelMessage::call(std::string(kSelectorPushDelta), std::nullopt,
                                           nlohmann::json::array(), encodeOrEmpty(delta))));
}

}  // namespace velmora
