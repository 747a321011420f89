#include "platform/channel/PeerCheckQueue.hpp"

#include <algorithm>

namespace velmora {

PeerCheckQueue::PeerCheckQueue(std::size_t threads, std::size_t perUser)
    : perUser_(std::max<std::size_t>(perUser, 1)) {
    threads = std::max<std::size_t>(threads, 1);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

PeerCheckQueue::~PeerCheckQueue() {
    stop();
}

void PeerCheckQueue::post(std::uint32_t uid, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;  // the job, and what it holds, goes here
        User& user = users_[uid];
        user.waiting.push_back(std::move(job));
        if (!user.inTurn) {
            user.inTurn = true;
            turns_.push_back(uid);
        }
    }
    wake_.notify_one();
}

void PeerCheckQueue::stop() {
    std::vector<std::thread> threads;
    std::map<std::uint32_t, User> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
        for (auto& [uid, user] : users_) dropped[uid].waiting.swap(user.waiting);
        turns_.clear();
    }
    wake_.notify_all();
    for (auto& thread : threads) thread.join();
    // The dropped jobs are destroyed here, outside the lock.
}

bool PeerCheckQueue::takeNext(std::uint32_t& uid, std::function<void()>& job) {
    for (auto it = turns_.begin(); it != turns_.end(); ++it) {
        User& user = users_[*it];
        if (user.running >= perUser_) continue;
        uid = *it;
        job = std::move(user.waiting.front());
        user.waiting.pop_front();
        ++user.running;
        turns_.erase(it);
        // The user's next check goes to the back: every other user gets a turn first.
        if (user.waiting.empty()) {
            user.inTurn = false;
        } else {
            turns_.push_back(uid);
        }
        return true;
    }
    return false;
}

void PeerCheckQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::uint32_t uid = 0;
        std::function<void()> job;
        wake_.wait(lock, [&] { return stopping_ || takeNext(uid, job); });
        if (!job) return;  // stopping, and nothing was taken
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        User& user = users_[uid];
        --user.running;
        if (user.running == 0 && !user.inTurn && user.waiting.empty()) users_.erase(uid);
        // A user held back by the bound may run again.
        wake_.notify_all();
    }
}

}  // namespace velmora
