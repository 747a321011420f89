#pragma once
// The event loop of the control channel: one epoll thread reads every connection without
// blocking, and a small worker pool runs peer checks and handlers. No caller's code runs on the
// loop thread, so a slow handler or peer never holds up another connection.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/channel/ChannelConnection.hpp"
#include "platform/channel/ChannelWorkers.hpp"

namespace velmora {

class ChannelLoop : public std::enable_shared_from_this<ChannelLoop> {
  public:
    using MakeHandlers =
        std::function<ConnectionHandlers(const std::shared_ptr<ChannelConnection>&)>;

    // Nullptr (and the reason in error) when the loop cannot be set up.
    static std::shared_ptr<ChannelLoop> create(std::size_t workerThreads, std::string* error);
    ~ChannelLoop();

    ChannelLoop(const ChannelLoop&) = delete;
    ChannelLoop& operator=(const ChannelLoop&) = delete;

    // Closes every connection (their onClosed still runs) and ends the threads.
    void shutdown();

    // Takes a connected socket whose peer has passed the check: makes the handlers, then starts
    // reading. Nullptr (socket closed) after shutdown. The admission is kept until the socket
    // is closed.
    std::shared_ptr<ChannelConnection> adopt(int fd, const PeerCredentials& peer,
                                             const ChannelLimits& limits,
                                             const MakeHandlers& makeHandlers,
                                             std::shared_ptr<void> admission = nullptr);

    // Calls onReadable on the loop thread whenever fd is readable (used for listening sockets;
    // onReadable must not block).
    bool watch(int fd, std::function<void()> onReadable);
    void unwatch(int fd);

    const std::shared_ptr<ChannelWorkers>& workers() const { return workers_; }

    // Runs a job on the loop thread.
    void postToLoop(std::function<void()> job);

  private:
    ChannelLoop() = default;
    void run();
    void handle(std::uint64_t token, std::uint32_t events);
    void readFrom(const std::shared_ptr<ChannelConnection>& connection, bool hangUp);
    void closeNow(const std::shared_ptr<ChannelConnection>& connection);
    void postClosed(const std::shared_ptr<ChannelConnection>& connection);

    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    std::shared_ptr<ChannelWorkers> workers_;
    std::shared_ptr<ChannelLoopLink> link_ = std::make_shared<ChannelLoopLink>();
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;  // guards the maps and the job list
    std::uint64_t nextToken_ = 1;
    std::unordered_map<std::uint64_t, std::shared_ptr<ChannelConnection>> connections_;
    std::unordered_map<std::uint64_t, std::pair<int, std::function<void()>>> watched_;
    std::vector<std::function<void()>> loopJobs_;
    bool shutDown_ = false;

    friend class ChannelConnection;
};

// Reads SO_PEERCRED, and SO_PEERPIDFD where the kernel has it, of a connected socket.
bool readPeerCredentials(int fd, PeerCredentials& out);

}  // namespace velmora
