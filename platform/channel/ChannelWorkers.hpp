#pragma once
// The threads on which the channel runs its callbacks: a small pool, and per connection a
// serial queue on that pool, so that one connection's messages are handled in order while
// different connections are handled in parallel.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

class ChannelWorkers : public std::enable_shared_from_this<ChannelWorkers> {
  public:
    static std::shared_ptr<ChannelWorkers> create(std::size_t threads);

    ChannelWorkers(const ChannelWorkers&) = delete;
    ChannelWorkers& operator=(const ChannelWorkers&) = delete;

    // Runs the jobs already queued, then ends the threads. A job posted afterwards runs at
    // once on the posting thread. Safe to call from one of the pool's own jobs.
    void stop();

    void post(std::function<void()> job);

  private:
    ChannelWorkers() = default;
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Jobs posted to one serial queue run one at a time, in order, on the pool.
class ChannelSerialQueue : public std::enable_shared_from_this<ChannelSerialQueue> {
  public:
    explicit ChannelSerialQueue(std::shared_ptr<ChannelWorkers> workers)
        : workers_(std::move(workers)) {}

    void post(std::function<void()> job);

  private:
    void drain();

    std::shared_ptr<ChannelWorkers> workers_;
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool scheduled_ = false;
};

}  // namespace velmora
