#pragma once
// The epoll threads that serve the DNS proxy's upstream sockets: a few loops, each socket on one
// of them, edge-triggered. Clients are found by a registration number, never by file
// descriptor, so a reused descriptor can never reach the wrong socket's owner.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace velmora {

/// Something a loop wakes when its socket has events (on the loop's thread).
class UpstreamLoopClient {
  public:
    virtual ~UpstreamLoopClient() = default;
    virtual void onEvents(std::uint32_t events) = 0;
};

class UpstreamLoop {
  public:
    /// One of a few loops, in turn: replies are handled on the loop's thread, and one thread
    /// (with one epoll set to register every socket in) would cap the proxy's rate.
    static UpstreamLoop& next();

    /// Watches `fd` for input, output and hang-up; the registration number, 0 on failure.
    std::uint64_t add(int fd, std::shared_ptr<UpstreamLoopClient> client);
    void remove(std::uint64_t key, int fd);

  private:
    UpstreamLoop();
    void run();

    int epfd_;
    std::mutex mutex_;
    std::uint64_t nextKey_ = 1;
    std::unordered_map<std::uint64_t, std::shared_ptr<UpstreamLoopClient>> clients_;
};

}  // namespace velmora
