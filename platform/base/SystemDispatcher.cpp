// The real dispatcher: one thread per serial queue, a small pool per concurrent queue,
// and one delay thread that hands due jobs and timer firings to their queues.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Dispatch.hpp"

namespace velmora {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

thread_local const Queue* currentQueue = nullptr;

void nameThisThread(const std::string& label) {
    // The kernel keeps at most 15 characters of a thread name.
    pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
}

SteadyTime deadlineAfter(double seconds) {
    auto delay = std::chrono::duration<double>(std::max(0.0, seconds));
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
}

void runGuarded(const Job& job) {
    try {
        job();
    } catch (...) {
        // A failing job must not take the queue's thread down with it.
    }
}

// Holds delayed work until it is due, then runs the (short) hand-over on its own thread.
class DelayThread {
  public:
    static DelayThread& shared() {
        static auto* instance = new DelayThread;  // lives until exit, never joined
        return *instance;
    }

    using Key = std::pair<SteadyTime, std::uint64_t>;  // due time, order of adding

    Key add(SteadyTime when, Job handOver) {
        std::lock_guard lock(mutex_);
        Key key{when, sequence_++};
        auto added = due_.emplace(key, std::move(handOver)).first;
        // The thread sleeps until the first deadline; only a new first one needs it awake
        // (most delays, such as time-outs, fall due after those already waiting).
        if (added == due_.begin()) wake_.notify_one();
        return key;
    }

    // Drops the hand-over added under `key` if it is still waiting.
    void remove(const Key& key) {
        Job doomed;  // destroyed after the lock: its captures may take it again
        std::lock_guard lock(mutex_);
        auto it = due_.find(key);
        if (it == due_.end()) return;
        doomed = std::move(it->second);
        due_.erase(it);
    }

  private:
    DelayThread() {
        std::thread([this] { loop(); }).detach();
    }

    void loop() {
        nameThisThread("velmora.delays");
        std::unique_lock lock(mutex_);
        for (;;) {
            if (due_.empty()) {
                wake_.wait(lock);
                continue;
            }
            auto first = due_.begin();
            if (first->first.first > std::chrono::steady_clock::now()) {
                wake_.wait_until(lock, first->first.first);
                continue;
            }
            Job job = std::move(first->second);
            due_.erase(first);
            lock.unlock();
            runGuarded(job);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<Key, Job> due_;
    std::uint64_t sequence_ = 0;
};

// A delayed job not yet handed to its queue waits in the delay thread, and is removed there;
// one handed over already is skipped when its turn comes.
class SystemPendingJob final : public PendingJob {
  public:
    SystemPendingJob(DelayThread::Key key, std::shared_ptr<std::atomic<bool>> cancelled)
        : key_(key), cancelled_(std::move(cancelled)) {}
    void cancel() override {
        cancelled_->store(true);
        DelayThread::shared().remove(key_);
    }

  private:
    DelayThread::Key key_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// Shared state of a timer: the delay thread and the queue's jobs hold it, not the Timer.
struct TimerState {
    std::weak_ptr<Queue> queue;
    double period = 0;
    Job handler;
    std::atomic<bool> cancelled{false};
    std::mutex running;  // held while the handler runs

    static void arm(const std::shared_ptr<TimerState>& self, SteadyTime when) {
        DelayThread::shared().add(when, [self, when] { self->fire(self, when); });
    }

    void fire(const std::shared_ptr<TimerState>& self, SteadyTime when) {
        if (cancelled) return;
        auto target = queue.lock();
        if (!target) return;
        target->async([self] {
            std::lock_guard lock(self->running);
            if (!self->cancelled) self->handler();
        });
        // Fixed rate; periods missed while the system was busy are skipped, not queued.
        auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::max(period, 0.001)));
        SteadyTime next = when + step;
        auto now = std::chrono::steady_clock::now();
        while (next < now) next += step;
        arm(self, next);
    }
};

class SystemTimer final : public Timer {
  public:
    explicit SystemTimer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
    ~SystemTimer() override { cancel(); }
    void cancel() override {
        state_->cancelled = true;
        auto target = state_->queue.lock();
        // From the timer's own queue the handler is the caller; waiting would deadlock.
        if (!target || !target->isCurrent()) {
            std::lock_guard lock(state_->running);
        }
    }

  private:
    std::shared_ptr<TimerState> state_;
};

// Jobs and worker threads of one queue; the threads hold it, so a queue released from
// one of its own jobs is torn down safely.
struct Workers {
    const Queue* owner = nullptr;
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;

    void push(Job job) {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
        wake.notify_one();
    }

    static void run(const std::shared_ptr<Workers>& self) {
        nameThisThread(self->label);
        currentQueue = self->owner;
        std::unique_lock lock(self->mutex);
        for (;;) {
            self->wake.wait(lock, [&] { return self->stopping || !self->jobs.empty(); });
            if (self->jobs.empty()) break;  // stopping, and everything submitted has run
            Job job = std::move(self->jobs.front());
            self->jobs.pop_front();
            lock.unlock();
            runGuarded(job);
            lock.lock();
        }
        currentQueue = nullptr;
    }
};

template <class Base>
class ThreadQueue : public Base, public std::enable_shared_from_this<ThreadQueue<Base>> {
  public:
    ThreadQueue(std::string label, int threads) : workers_(std::make_shared<Workers>()) {
        label_ = std::move(label);
        workers_->owner = this;
        workers_->label = label_;
        for (int i = 0; i < threads; ++i) threads_.emplace_back(Workers::run, workers_);
    }

    ~ThreadQueue() override {
        {
            std::lock_guard lock(workers_->mutex);
            workers_->stopping = true;
            workers_->wake.notify_all();
        }
        for (auto& thread : threads_) {
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();  // released from one of its own jobs
            } else {
                thread.join();
            }
        }
    }

    const std::string& label() const override { return label_; }
    void async(Job job) override { workers_->push(std::move(job)); }
    void asyncAfter(double delay, Job job) override {
        auto self = this->shared_from_this();  // kept alive until the job is handed over
        DelayThread::shared().add(deadlineAfter(delay), [self, job = std::move(job)]() mutable {
            self->async(std::move(job));
        });
    }
    std::unique_ptr<PendingJob> asyncAfterCancellable(double delay, Job job) override {
        auto self = this->shared_from_this();
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        auto key = DelayThread::shared().add(
            deadlineAfter(delay), [self, cancelled, job = std::move(job)]() mutable {
                if (cancelled->load()) return;
                self->async([cancelled, job = std::move(job)] {
                    if (!cancelled->load()) job();
                });
            });
        return std::make_unique<SystemPendingJob>(key, std::move(cancelled));
    }
    std::unique_ptr<Timer> timer(double firstAfter, double period, Job handler) override {
        auto state = std::make_shared<TimerState>();
        state->queue = this->weak_from_this();
        state->period = period;
        state->handler = std::move(handler);
        TimerState::arm(state, deadlineAfter(firstAfter));
        return std::make_unique<SystemTimer>(state);
    }
    bool isCurrent() const override { return currentQueue == this; }

  protected:
    std::string label_;
    std::shared_ptr<Workers> workers_;
    std::vector<std::thread> threads_;
};

class SystemSerialQueue final : public ThreadQueue<SerialQueue> {
  public:
    explicit SystemSerialQueue(std::string label) : ThreadQueue(std::move(label), 1) {}
    void sync(Job job) override {
        if (isCurrent()) {
            job();
            return;
        }
        std::mutex doneMutex;
        std::condition_variable doneSignal;
        bool done = false;
        async([&] {
            runGuarded(job);
            std::lock_guard lock(doneMutex);
            done = true;
            doneSignal.notify_one();
        });
        std::unique_lock lock(doneMutex);
        doneSignal.wait(lock, [&] { return done; });
    }
};

class SystemConcurrentQueue final : public ThreadQueue<Queue> {
  public:
    SystemConcurrentQueue(std::string label, int threads)
        : ThreadQueue(std::move(label), threads) {}
};

int poolSize() {
    unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 4u, 8u));
}

class SystemDispatcher final : public Dispatcher {
  public:
    std::shared_ptr<SerialQueue> serialQueue(std::string label) override {
        return std::make_shared<SystemSerialQueue>(std::move(label));
    }
    std::shared_ptr<Queue> concurrentQueue(std::string label) override {
        return std::make_shared<SystemConcurrentQueue>(std::move(label), poolSize());
    }
    Queue& global() override {
        // Lives until exit: jobs may still be queued while the process ends.
        static auto* queue = new std::shared_ptr<Queue>(concurrentQueue("net.velmoravpn.global"));
        return **queue;
    }
    Clock& clock() override { return systemClock(); }
};

}  // namespace

Dispatcher& systemDispatcher() {
    static SystemDispatcher dispatcher;
    return dispatcher;
}

}  // namespace velmora
