/*
 * Turns typed requests into messages on one channel and hands the replies back as optional text or
 * counts. connect() has to build the push callbacks before the channel exists, so they reach it
 * through a shared slot that is filled once the connection succeeds. Requests answered by a body
 * share dataCall(); registerApp() and installBlocklist() make their own calls because their answer
 * is in the reply's value.
 */
#include "platform/channel/client/FilterClient.hpp"

#include "platform/channel/ControlProtocol.hpp"

namespace velmora {

namespace {

// A pushed call with the wrong arguments is a protocol violation.
bool pushIsWellFormed(const ChannelMessage& message) {
    // A dismissal has its prompt id as the one string argument and no body. The push handler
    // relies on this test when it reads args[0] as a string without looking again.
    if (message.selector == kSelectorDismissPrompt) {
        return message.args.size() == 1 && message.args[0].is_string() && message.body.empty();
    }
    // The other pushes may have a body, but a single argument is enough to refuse them.
    return message.args.empty();
}

}  // namespace

std::unique_ptr<FilterClient> FilterClient::connect(const std::string& socketPath,
                                                    PeerCheck peerCheck,
                                                    FilterClientHandlers handlers,
                                                    ChannelConnectError* error,
                                                    std::string* detail) {
    ChannelClientOptions options;
    options.path = socketPath;
    options.peerCheck = std::move(peerCheck);
    options.acceptedCalls = {std::string(kSelectorShowPrompt), std::string(kSelectorDismissPrompt),
                             std::string(kSelectorPushDelta)};
    // Shared, because both the push and the disconnect callback use the handlers after this
    // function has returned.
    auto shared = std::make_shared<FilterClientHandlers>(std::move(handlers));
    // A weak reference, so the push callback does not keep alive the channel it is handed to.
    auto channelSlot = std::make_shared<std::weak_ptr<ChannelClient>>();
    options.onPush = [shared, channelSlot](const ChannelMessage& message) {
        if (!pushIsWellFormed(message)) {
            if (auto channel = channelSlot->lock()) channel->close();
            return;
        }
        if (message.selector == kSelectorShowPrompt) {
            if (shared->onShowPrompt) shared->onShowPrompt(message.body);
        } else if (message.selector == kSelectorDismissPrompt) {
            if (shared->onDismissPrompt)
                shared->onDismissPrompt(message.args[0].get<std::string>());
        } else if (shared->onPushDelta) {
            shared->onPushDelta(message.body);
        }
    };
    options.onDisconnected = [shared] {
        if (shared->onDisconnected) shared->onDisconnected();
    };
    auto channel = ChannelClient::connect(std::move(options), error, detail);
    if (!channel) return nullptr;
    *channelSlot = channel;
    return std::unique_ptr<FilterClient>(new FilterClient(std::move(channel)));
}

void FilterClient::registerApp(TextReply onVersion) {
    channel_->call(kSelectorRegister, nlohmann::json::array(), {},
                   [onVersion = std::move(onVersion)](std::optional<ChannelMessage> reply) {
                       // A reply whose value is missing or is not a string is reported like no
                       // reply at all.
                       if (reply && reply->value && reply->value->is_string()) {
                           onVersion(reply->value->get<std::string>());
                       } else {
                           onVersion(std::nullopt);
                       }
                   });
}

void FilterClient::dataCall(std::string_view selector, std::string body, TextReply onReply) {
    channel_->call(selector, nlohmann::json::array(), std::move(body),
                   [onReply = std::move(onReply)](std::optional<ChannelMessage> reply) {
                       // Here only a missing reply becomes nullopt; a reply with an empty body
                       // arrives as an empty string, so the caller can tell the two apart.
                       if (reply) {
                           onReply(std::move(reply->body));
                       } else {
                           onReply(std::nullopt);
                       }
                   });
}

void FilterClient::fetchSnapshot(TextReply onSnapshotJSON) {
    dataCall(kSelectorFetchSnapshot, {}, std::move(onSnapshotJSON));
}

void FilterClient::perform(std::string commandJSON, TextReply onResultJSON) {
    dataCall(kSelectorPerform, std::move(commandJSON), std::move(onResultJSON));
}

void FilterClient::query(std::string queryJSON, TextReply onResultJSON) {
    dataCall(kSelectorQuery, std::move(queryJSON), std::move(onResultJSON));
}

// Uses send() instead of call(): no reply handler is passed, and the caller gets just the bool
// that send() returns.
bool FilterClient::answerPrompt(std::string decisionJSON) {
    return channel_->send(kSelectorAnswerPrompt, nlohmann::json::array(), std::move(decisionJSON));
}

void FilterClient::installBlocklist(std::string listID, std::int64_t version, std::string text,
                                    CountReply onCount) {
    channel_->call(kSelectorInstallBlocklist, nlohmann::json::array({std::move(listID), version}),
                   std::move(text),
                   [onCount = std::move(onCount)](std::optional<ChannelMessage> reply) {
                       // The count must be a JSON integer: 1200 is passed on, while 1200.0 or the
                       // string "1200" gives nullopt.
                       if (reply && reply->value && reply->value->is_number_integer()) {
                           onCount(reply->value->get<std::int64_t>());
                       } else {
                           onCount(std::nullopt);
                       }
                   });
}

}  // namespace velmora
