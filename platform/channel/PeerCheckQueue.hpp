#pragma once
// Where the listener runs its peer checks: threads of their own, apart from the ones that run
// the handlers, so a check that reads a large executable never holds up a served client. Users
// take turns, and each has at most a few checks running at once, so one user's many
// connections wait behind each other and not in front of another user's.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

class PeerCheckQueue {
  public:
    PeerCheckQueue(std::size_t threads, std::size_t perUser);
    ~PeerCheckQueue();  // stop()

    PeerCheckQueue(const PeerCheckQueue&) = delete;
    PeerCheckQueue& operator=(const PeerCheckQueue&) = delete;

    // Queues a check for the user's connection. After stop() the job is dropped unrun.
    void post(std::uint32_t uid, std::function<void()> job);

    // Waits for the running checks, drops the waiting ones (their jobs are destroyed unrun)
    // and ends the threads.
    void stop();

  private:
    struct User {
        std::deque<std::function<void()>> waiting;
        std::size_t running = 0;
        bool inTurn = false;  // listed in turns_
    };
    void run();
    // With mutex_ held: the next job of the first user in turn who may run one more.
    bool takeNext(std::uint32_t& uid, std::function<void()>& job);

    const std::size_t perUser_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::uint32_t, User> users_;
    std::deque<std::uint32_t> turns_;  // users with waiting checks, in the order they take turns
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace velmora
