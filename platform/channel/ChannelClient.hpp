#pragma once
// The calling end of the control channel: connects (a process that connects to a service of
// another user makes itself non-dumpable first, so that its socket cannot be taken from it),
// checks the server's process before it reads anything, sends calls with ids and matches the replies (in any order), and hands calls that
// the server pushes to a handler.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/channel/ChannelLoop.hpp"

namespace velmora {

enum class ChannelConnectError { none, unreachable, peerRejected };

struct ChannelClientOptions {
    std::string path;
    PeerCheck peerCheck;  // without one, every server is refused
    // Selectors the server may push; any other call closes the connection.
    std::set<std::string, std::less<>> acceptedCalls;
    // Both run on the connection's queue. onDisconnected runs once, after every pending call
    // has ended.
    std::function<void(const ChannelMessage&)> onPush;
    std::function<void()> onDisconnected;
    ChannelLimits limits;
    // A loop shared by several clients; by default each client has its own.
    std::shared_ptr<ChannelLoop> loop;
};

class ChannelClient {
  public:
    // The reply, or nullopt when the connection ended before it came.
    using ReplyHandler = std::function<void(std::optional<ChannelMessage>)>;

    static std::shared_ptr<ChannelClient> connect(ChannelClientOptions options,
                                                  ChannelConnectError* error,
                                                  std::string* detail = nullptr);
    ~ChannelClient();  // closes; pending calls end with nullopt

    ChannelClient(const ChannelClient&) = delete;
    ChannelClient& operator=(const ChannelClient&) = delete;

    // The handler runs exactly once: on the connection's queue, or at once on this thread when
    // the connection has already ended.
    void call(std::string_view selector, nlohmann::json args, std::string body,
              ReplyHandler onReply);
    // A call without reply; false when it could not be sent.
    bool send(std::string_view selector, nlohmann::json args, std::string body);

    void close();
    bool isConnected() const;
    const PeerCredentials& server() const;

  private:
    struct State;
    explicit ChannelClient(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace velmora
