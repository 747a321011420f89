#pragma once
// The listening end of the control channel: a Unix-domain stream socket that anyone may connect
// to, where every connection's peer is checked before it is handed on or any frame is read.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/channel/ChannelLoop.hpp"

namespace velmora {

struct ChannelListenerOptions {
    std::string path;     // the socket file; its directory is created (0755) when missing
    PeerCheck peerCheck;  // without one, every peer is refused
    // Called for each accepted peer, on a worker thread, before its first frame is read.
    ChannelLoop::MakeHandlers onAccept;
    ChannelLimits limits;
    std::size_t workerThreads = 4;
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

    ChannelListenerOptions options_;
    std::shared_ptr<ChannelLoop> loop_;
    int fd_ = -1;
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
};

}  // namespace velmora
