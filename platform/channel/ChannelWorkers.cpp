/*
 * Runs posted jobs on a fixed set of threads, and builds serial queues on top of them. A serial
 * queue posts its own drain() as an ordinary pool job, so its order rests on never having two
 * drains outstanding. Jobs run with no lock held and may therefore post more. The threads share
 * ownership of the pool, so it lives until stop() lets them finish.
 */
#include "platform/channel/ChannelWorkers.hpp"

#include <algorithm>

namespace velmora {

std::shared_ptr<ChannelWorkers> ChannelWorkers::create(std::size_t threads) {
    std::shared_ptr<ChannelWorkers> workers(new ChannelWorkers());
    threads = std::max<std::size_t>(threads, 1);
    // Each thread holds the pool, so a pool stopped from one of its own jobs outlives it.
    for (std::size_t i = 0; i < threads; ++i) {
        workers->threads_.emplace_back([self = workers] { self->run(); });
    }
    return workers;
}

void ChannelWorkers::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& thread : threads) {
        // A thread cannot join itself; detached, it still leaves through run() once the queue is
        // empty.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

void ChannelWorkers::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        // Once stopping, a queue that has run empty stays empty, because later jobs take the
        // inline path below. A worker can thus exit on an empty queue without stranding a job.
        if (!stopping_ || !threads_.empty() || !jobs_.empty()) {
            jobs_.push_back(std::move(job));
            job = nullptr;
        }
    }
    if (job) {
        job();
        return;
    }
    wake_.notify_one();
}

void ChannelWorkers::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void ChannelSerialQueue::post(std::function<void()> job) {
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (!scheduled_) scheduled_ = schedule = true;
    }
    if (schedule) workers_->post([self = shared_from_this()] { self->drain(); });
}

void ChannelSerialQueue::drain() {
    // A bounded batch per turn keeps one busy connection from starving the others.
    for (int i = 0; i < 32; ++i) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                scheduled_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
    // scheduled_ stays true here, so post() adds no second drain. With 40 jobs waiting, this turn
    // runs 32; the next runs 8, finds the queue empty and clears the flag.
    workers_->post([self = shared_from_this()] { self->drain(); });
}

}  // namespace velmora
