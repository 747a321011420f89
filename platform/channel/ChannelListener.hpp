#pragma once
// The listening end of the control channel: a Unix-domain stream socket that anyone may connect
// to, where every connection's peer is checked before it is handed on or any frame is read.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/channel/ChannelLoop.hpp"
#include "platform/channel/ConnectionQuota.hpp"
#include "platform/channel/PeerCheckQueue.hpp"

namespace velmora {

inline constexpr std::size_t kDefaultConnectionsPerUser = 64;
inline constexpr std::size_t kDefaultPartialFrameBudget = 256u * 1024u * 1024u;

struct ChannelListenerOptions {
    std::string path;  // the socket file; its directory is created (0755) when missing
    // Asked for the process that connected and for every other process that holds its end of
    // the connection; without one, every peer is refused.
    PeerCheck peerCheck;
    // Called for each accepted peer, on a worker thread, before its first frame is read.
    ChannelLoop::MakeHandlers onAccept;
    ChannelLimits limits;
    std::size_t workerThreads = 4;  // run the connections' handlers
    std::size_t checkThreads = 2;   // run peer checks, apart from the handlers
    std::size_t checksPerUser = 1;  // one user's checks running at once
    // Connections one user may hold open, waiting for their check or served; root's own bound.
    std::size_t connectionsPerUser = kDefaultConnectionsPerUser;
    std::size_t connectionsForRoot = std::numeric_limits<std::size_t>::max();
    // Bytes that all connections together may hold in frames that have not fully arrived;
    // used when limits carries no budget of its own.
    std::size_t partialFrameBudget = kDefaultPartialFrameBudget;
};

class ChannelListener {
  public:
    // Nullptr, with the reason in error, when the socket cannot be set up (including another
    // live listener on the same path). A stale socket file is replaced.
    static std::unique_ptr<ChannelListener> start(ChannelListenerOptions options,
                                                  std::string* error);
    ~ChannelListener();  // stops listening, closes every connection, removes the socket file

    ChannelListener(const ChannelListener&) = delete;
    ChannelListener& operator=(const ChannelListener&) = delete;

    const std::string& path() const { return options_.path; }
    const std::shared_ptr<ChannelWorkers>& workers() const { return loop_->workers(); }

  private:
    explicit ChannelListener(ChannelListenerOptions options) : options_(std::move(options)) {}
    void acceptReady();
    // The whole peer check of one connection (on a check thread).
    bool admits(int fd, const PeerCredentials& peer) const;

    ChannelListenerOptions options_;
    std::shared_ptr<ChannelLoop> loop_;
    std::shared_ptr<ConnectionQuota> quota_;
    std::unique_ptr<PeerCheckQueue> checks_;
    int fd_ = -1;
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
};

}  // namespace velmora
