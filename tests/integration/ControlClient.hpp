#pragma once
// Test clients of a running VelmoraFilter. ControlClient is an app's end of the control
// channel (the client library, with the extension's peer check), waiting for each reply and
// keeping what the extension pushes. RawConnection writes and reads frames byte by byte, for
// the tests of what the extension does with bad input.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/channel/ChannelFrame.hpp"
#include "platform/channel/client/FilterClient.hpp"

namespace velmora::testing {

using namespace std::chrono_literals;

struct PushedMessage {
    std::string selector;  // "showPrompt:", "dismissPrompt:" or "pushDelta:"
    std::string body;      // the JSON, or the prompt's id for dismissPrompt:
};

class ControlClient {
  public:
    static std::unique_ptr<ControlClient> connect(const std::string& socketPath,
                                                  std::string* why = nullptr);

    // Each waits for the reply: nullopt when none came within the limit or the connection
    // ended first.
    std::optional<std::string> registerApp();
    std::optional<std::string> snapshot();
    std::optional<std::string> perform(std::string commandJSON);
    std::optional<std::string> query(std::string queryJSON);
    std::optional<std::int64_t> installBlocklist(std::string id, std::int64_t version,
                                                 std::string text);
    bool answerPrompt(std::string decisionJSON);

    // The first message pushed since connecting (and not taken before) that `match` accepts;
    // it and every message before it are taken.
    std::optional<PushedMessage> waitForPush(std::function<bool(const PushedMessage&)> match,
                                             std::chrono::milliseconds limit = 10s);
    bool waitForDisconnect(std::chrono::milliseconds limit = 10s);

    static constexpr std::chrono::milliseconds kReplyLimit = 20s;

  private:
    struct Inbox {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<PushedMessage> pushes;
        bool disconnected = false;
    };
    ControlClient(std::unique_ptr<FilterClient> client, std::shared_ptr<Inbox> inbox)
        : client_(std::move(client)), inbox_(std::move(inbox)) {}

    std::unique_ptr<FilterClient> client_;
    std::shared_ptr<Inbox> inbox_;
};

// A plain connection to the socket that sends whatever bytes it is given.
class RawConnection {
  public:
    static std::unique_ptr<RawConnection> connect(const std::string& socketPath);
    ~RawConnection();

    bool send(std::string_view bytes);
    // Writes what the socket takes now without waiting; the number of bytes written.
    std::size_t sendSome(std::string_view bytes);
    bool sendMessage(const ChannelMessage& message) { return send(encodeFrame(message)); }
    // The next message from the extension, skipping pushed calls when `skipPushes`.
    std::optional<ChannelMessage> receive(std::chrono::milliseconds limit = 10s,
                                          bool skipPushes = true);
    // True when the extension closes the connection within the limit without sending a reply
    // (pushed calls before the close are ignored).
    bool closedWithoutReply(std::chrono::milliseconds limit = 10s);
    void shutdownWriting();
    int fd() const { return fd_; }

  private:
    explicit RawConnection(int fd) : fd_(fd) {}
    int fd_;
    FrameDecoder decoder_;
};

// A frame of the channel's layout with the given header text and body.
std::string rawFrame(std::string_view header, std::string_view body = {});

}  // namespace velmora::testing
