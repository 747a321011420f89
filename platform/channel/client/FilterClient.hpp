#pragma once
// A client of the extension's control channel: the six requests it serves and the three
// messages it pushes, with payloads as raw JSON bytes. Every request's handler runs exactly
// once; nullopt means the extension did not answer (unreachable, or the connection ended), and
// the caller substitutes its fallback.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/channel/ChannelClient.hpp"

namespace velmora {

struct FilterClientHandlers {
    // All run on the connection's queue, in the order the extension sent them.
    std::function<void(const std::string& promptRequestJSON)> onShowPrompt;
    std::function<void(const std::string& promptID)> onDismissPrompt;
    std::function<void(const std::string& liveDeltaJSON)> onPushDelta;
    std::function<void()> onDisconnected;
};

class FilterClient {
  public:
    using TextReply = std::function<void(std::optional<std::string>)>;
    using CountReply = std::function<void(std::optional<std::int64_t>)>;

    // Nullptr with the reason when the extension is unreachable or fails the peer check.
    static std::unique_ptr<FilterClient> connect(const std::string& socketPath, PeerCheck peerCheck,
                                                 FilterClientHandlers handlers,
                                                 ChannelConnectError* error,
                                                 std::string* detail = nullptr);

    void registerApp(TextReply onVersion);
    void fetchSnapshot(TextReply onSnapshotJSON);
    void perform(std::string commandJSON, TextReply onResultJSON);
    void query(std::string queryJSON, TextReply onResultJSON);
    bool answerPrompt(std::string decisionJSON);
    void installBlocklist(std::string listID, std::int64_t version, std::string text,
                          CountReply onCount);

    bool isConnected() const { return channel_->isConnected(); }
    void close() { channel_->close(); }

  private:
    explicit FilterClient(std::shared_ptr<ChannelClient> channel) : channel_(std::move(channel)) {}
    void dataCall(std::string_view selector, std::string body, TextReply onReply);

    std::shared_ptr<ChannelClient> channel_;
};

}  // namespace velmora
