#pragma once
// One end of a control-channel connection whose peer has passed the peer check.
// Sending is safe from any thread and never blocks: frames wait in a bounded queue, and a peer
// that stops reading until the queue overflows is closed instead of stalling the sender.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/channel/ChannelFrame.hpp"

namespace velmora {

class ChannelLoop;
class ChannelSerialQueue;

// Lets a connection reach its loop for as long as the loop exists.
struct ChannelLoopLink {
    std::mutex mutex;
    ChannelLoop* loop = nullptr;
};

// The peer's process as the kernel recorded it when the connection was made.
struct PeerCredentials {
    int pid = -1;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    int pidfd = -1;  // -1 where the kernel offers no SO_PEERPIDFD
};

// Decides whether a peer may use the channel: (pid, uid, pidfd or -1) -> accepted.
using PeerCheck = std::function<bool(int pid, std::uint32_t uid, int pidfd)>;

// Bytes that all connections sharing it may hold in frames that have not fully arrived, so a
// few peers that each start a large frame and stop cannot exhaust memory together.
class SharedByteBudget {
  public:
    explicit SharedByteBudget(std::size_t limit) : limit_(limit) {}
    // False, taking nothing, when the bytes do not fit.
    bool take(std::size_t bytes) {
        std::size_t used = used_.load();
        do {
            if (bytes > limit_ - used) return false;
        } while (!used_.compare_exchange_weak(used, used + bytes));
        return true;
    }
    void give(std::size_t bytes) { used_ -= bytes; }
    std::size_t used() const { return used_.load(); }

  private:
    const std::size_t limit_;
    std::atomic<std::size_t> used_{0};
};

struct ChannelLimits {
    // Bytes a connection may have waiting to be written before it is closed. A single frame
    // is always accepted into an empty queue.
    std::size_t writeQueueLimit = 16u * 1024u * 1024u;
    // Bytes of received messages waiting for their handler before reading pauses.
    std::size_t readBacklogLimit = 8u * 1024u * 1024u;
    // The largest frame, which also bounds what one connection holds of an incomplete frame.
    std::uint32_t maxFrameLength = kMaxFrameLength;
    // Shared by the connections of one listener; a connection whose incomplete frame does not
    // fit is closed. None: only the frame limit applies.
    std::shared_ptr<SharedByteBudget> partialFrameBudget;
};

// Both run on the connection's own serial queue; onClosed runs once, after every message.
struct ConnectionHandlers {
    std::function<void(ChannelMessage)> onMessage;
    std::function<void()> onClosed;
};

class ChannelConnection : public std::enable_shared_from_this<ChannelConnection> {
  public:
    ChannelConnection(const ChannelConnection&) = delete;
    ChannelConnection& operator=(const ChannelConnection&) = delete;
    ~ChannelConnection();

    std::uint64_t id() const { return id_; }
    const PeerCredentials& peer() const { return peer_; }

    // Queues one frame. False when the connection is closed, the message cannot be encoded,
    // or the peer's queue overflowed (the connection is then closed).
    bool send(const ChannelMessage& message);
    // The same for a message given up: its body is queued as it is, after the frame's head,
    // so that a large body (a blocklist, a snapshot) is never copied.
    bool send(ChannelMessage&& message);
    bool sendFrame(std::string frame);

    // Closes the connection; onClosed follows on the connection's queue.
    void close();
    bool isOpen() const;

    // Runs a job on the connection's queue, ordered with its messages.
    void post(std::function<void()> job);

  private:
    friend class ChannelLoop;
    // Queues the parts of one frame back to back; empty parts are left out.
    bool sendParts(std::string head, std::string body);
    enum class State { open, closing, closed };

    ChannelConnection(std::uint64_t id, int fd, PeerCredentials peer, ChannelLimits limits,
                      std::shared_ptr<ChannelLoopLink> loop, int epollFd,
                      std::shared_ptr<ChannelSerialQueue> queue);

    // With mutex_ held.
    void flushLocked();
    void updateInterestLocked();
    void failLocked();

    void deliver(ChannelMessage message, std::size_t size);
    // Loop thread only: records what the decoder holds of an incomplete frame; false when
    // the shared budget cannot hold it.
    bool holdPartialFrame(std::size_t bytes);

    const std::uint64_t id_;
    const PeerCredentials peer_;
    const ChannelLimits limits_;
    const std::shared_ptr<ChannelLoopLink> loop_;
    const int epollFd_;
    const std::shared_ptr<ChannelSerialQueue> queue_;

    // Read and changed only on the connection's queue (set before reading starts).
    ConnectionHandlers handlers_;
    // Used only by the loop thread.
    FrameDecoder decoder_;
    std::size_t partialHeld_ = 0;
    // Whatever the connection's admission holds (its place in a per-user count); released
    // when the socket is closed.
    std::shared_ptr<void> admission_;

    mutable std::mutex mutex_;
    int fd_;
    State state_ = State::open;
    bool registered_ = false;
    bool handlersSet_ = false;
    bool wantWrite_ = false;
    bool readPaused_ = false;
    std::deque<std::string> writeQueue_;
    std::size_t frontOffset_ = 0;
    std::size_t queuedBytes_ = 0;
    std::size_t backlogBytes_ = 0;
};

}  // namespace velmora
