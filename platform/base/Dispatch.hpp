#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/base/Clock.hpp"

namespace velmora {

using Job = std::function<void()>;

// A repeating timer; it fires until cancelled or destroyed. Cancelling from outside the
// timer's queue waits for a handler that is running at that moment, so after cancel()
// returns the handler is not running and never runs again.
class Timer {
  public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
};

// A delayed job that may still be called off (Queue::asyncAfterCancellable). Letting the
// handle go does not call the job off.
class PendingJob {
  public:
    virtual ~PendingJob() = default;
    // After this returns the job never starts (one already running may finish); the job and
    // what it holds are released before long.
    virtual void cancel() = 0;
};

// A queue of jobs. Delays and periods are in seconds.
class Queue {
  public:
    virtual ~Queue() = default;
    virtual const std::string& label() const = 0;
    virtual void async(Job job) = 0;
    virtual void asyncAfter(double delay, Job job) = 0;
    // asyncAfter for a job that is often not needed in the end (a time-out): once cancelled,
    // it costs the queue nothing more. This fallback still hands the job over and skips it.
    virtual std::unique_ptr<PendingJob> asyncAfterCancellable(double delay, Job job) {
        struct Flag final : PendingJob {
            std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>();
            void cancel() override { cancelled->store(true); }
        };
        auto handle = std::make_unique<Flag>();
        asyncAfter(delay, [cancelled = handle->cancelled, job = std::move(job)] {
            if (!cancelled->load()) job();
        });
        return handle;
    }
    // First firing `firstAfter` seconds from now, then every `period` seconds.
    virtual std::unique_ptr<Timer> timer(double firstAfter, double period, Job handler) = 0;
    // True while the calling thread runs a job of this queue.
    virtual bool isCurrent() const = 0;
};

// Jobs run one at a time in submission order (delayed ones when they are due).
class SerialQueue : public Queue {
  public:
    // Runs the job after everything submitted before it and waits for it. Called from a
    // job of this same queue, it runs the job at once instead of deadlocking.
    virtual void sync(Job job) = 0;
};

// Makes the queues of the process and tells the time. The system dispatcher runs jobs on
// threads; the manual one (ManualDispatcher.hpp) runs them when a test steps its clock.
class Dispatcher {
  public:
    virtual ~Dispatcher() = default;
    // A serial queue whose thread carries the label as its name.
    virtual std::shared_ptr<SerialQueue> serialQueue(std::string label) = 0;
    // A pool of threads running jobs side by side.
    virtual std::shared_ptr<Queue> concurrentQueue(std::string label) = 0;
    // The process-wide concurrent queue for one-shot and delayed jobs.
    virtual Queue& global() = 0;
    virtual Clock& clock() = 0;
};

// The real dispatcher of the process (threads, the system clock).
Dispatcher& systemDispatcher();

// Runs `fn` on `queue` and hands back its result.
template <class F>
auto syncResult(SerialQueue& queue, F&& fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        queue.sync([&] { fn(); });
    } else {
        std::optional<R> result;
        queue.sync([&] { result.emplace(fn()); });
        return std::move(*result);
    }
}

}  // namespace velmora
