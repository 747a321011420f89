#include "platform/base/ManualDispatcher.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace velmora {
namespace {
thread_local const Queue* currentManualQueue = nullptr;

struct ManualTimerFlag {
    std::atomic<bool> cancelled{false};
};

// Runs a job as if on `queue`, restoring the previous "current queue" afterwards.
void runOn(const Queue* queue, const Job& job) {
    const Queue* previous = currentManualQueue;
    currentManualQueue = queue;
    try {
        job();
    } catch (...) {
        // Same as the real queues: a failing job is dropped.
    }
    currentManualQueue = previous;
}
}  // namespace

struct ManualDispatcher::State {
    struct Entry {
        const Queue* queue = nullptr;
        Job job;
        double period = 0;
        std::shared_ptr<ManualTimerFlag> timer;  // set for timer firings
    };
    using Key = std::pair<double, std::uint64_t>;  // due time (monotonic), submission order

    ManualClock* clock = nullptr;
    mutable std::mutex mutex;
    std::multimap<Key, Entry> entries;
    std::uint64_t sequence = 0;

    Key add(double due, Entry entry) {
        std::lock_guard lock(mutex);
        Key key{due, sequence++};
        entries.emplace(key, std::move(entry));
        return key;
    }

    // Drops the job waiting under `key`, if it still waits; destroyed after the lock.
    void remove(const Key& key) {
        Entry doomed;
        std::lock_guard lock(mutex);
        auto it = entries.find(key);
        if (it == entries.end()) return;
        doomed = std::move(it->second);
        entries.erase(it);
    }

    // Takes the first entry due at or before `limit` (of `only` when given). Jobs that go away
    // here (cancelled timers, the caller's previous entry) are destroyed after the lock is
    // released: their captures may hold the last reference to a queue, whose destructor takes
    // the lock again.
    bool takeDue(double limit, const Queue* only, Key& key, Entry& out) {
        std::vector<Entry> doomed;
        doomed.push_back(std::move(out));
        out = Entry{};
        std::lock_guard lock(mutex);
        auto it = entries.begin();
        while (it != entries.end() && it->first.first <= limit) {
            if (it->second.timer && it->second.timer->cancelled) {
                doomed.push_back(std::move(it->second));
                it = entries.erase(it);
                continue;
            }
            if (only && it->second.queue != only) {
                ++it;
                continue;
            }
            key = it->first;
            out = std::move(it->second);
            entries.erase(it);
            return true;
        }
        return false;
    }

    void run(const Key& key, Entry& entry) {
        if (entry.timer && entry.timer->cancelled) return;
        runOn(entry.queue, entry.job);
        if (entry.timer && !entry.timer->cancelled) {
            add(key.first + entry.period, std::move(entry));
        }
    }

    void dropQueue(const Queue* queue) {
        std::vector<Entry> doomed;  // destroyed after the lock, as in takeDue
        std::lock_guard lock(mutex);
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->second.queue == queue) {
                doomed.push_back(std::move(it->second));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Drops every waiting job, destroying them outside the lock. Jobs may hold queues that
    // hold this state, so without this a dispatcher with work left would never be freed.
    bool dropAll() {
        std::multimap<Key, Entry> doomed;
        {
            std::lock_guard lock(mutex);
            doomed.swap(entries);
        }
        return !doomed.empty();
    }
};

namespace {

class ManualTimer final : public Timer {
  public:
    explicit ManualTimer(std::shared_ptr<ManualTimerFlag> flag) : flag_(std::move(flag)) {}
    ~ManualTimer() override { cancel(); }
    void cancel() override { flag_->cancelled = true; }

  private:
    std::shared_ptr<ManualTimerFlag> flag_;
};

class ManualPendingJob final : public PendingJob {
  public:
    ManualPendingJob(std::weak_ptr<ManualDispatcher::State> state,
                     ManualDispatcher::State::Key key)
        : state_(std::move(state)), key_(key) {}
    void cancel() override {
        if (auto state = state_.lock()) state->remove(key_);
    }

  private:
    std::weak_ptr<ManualDispatcher::State> state_;
    ManualDispatcher::State::Key key_;
};

class ManualQueue final : public SerialQueue {
  public:
    ManualQueue(std::string label, std::shared_ptr<ManualDispatcher::State> state)
        : label_(std::move(label)), state_(std::move(state)) {}
    // Work still waiting for a queue that is gone is dropped.
    ~ManualQueue() override { state_->dropQueue(this); }

    const std::string& label() const override { return label_; }
    void async(Job job) override { asyncAfter(0, std::move(job)); }
    void asyncAfter(double delay, Job job) override {
        state_->add(state_->clock->monotonic() + std::max(0.0, delay),
                    {this, std::move(job), 0, nullptr});
    }
    std::unique_ptr<PendingJob> asyncAfterCancellable(double delay, Job job) override {
        auto key = state_->add(state_->clock->monotonic() + std::max(0.0, delay),
                               {this, std::move(job), 0, nullptr});
        return std::make_unique<ManualPendingJob>(state_, key);
    }
    std::unique_ptr<Timer> timer(double firstAfter, double period, Job handler) override {
        auto flag = std::make_shared<ManualTimerFlag>();
        state_->add(state_->clock->monotonic() + std::max(0.0, firstAfter),
                    {this, std::move(handler), std::max(period, 0.001), flag});
        return std::make_unique<ManualTimer>(flag);
    }
    bool isCurrent() const override { return currentManualQueue == this; }

    // Runs what this queue has due first, then the job: the order a real queue keeps.
    void sync(Job job) override {
        if (!isCurrent()) {
            ManualDispatcher::State::Key key;
            ManualDispatcher::State::Entry entry;
            while (state_->takeDue(state_->clock->monotonic(), this, key, entry)) {
                state_->run(key, entry);
            }
        }
        runOn(this, job);
    }

  private:
    std::string label_;
    std::shared_ptr<ManualDispatcher::State> state_;
};

}  // namespace

ManualDispatcher::ManualDispatcher(double wallStart)
    : clock_(wallStart), state_(std::make_shared<State>()) {
    state_->clock = &clock_;
    global_ = concurrentQueue("net.velmoravpn.global");
}

ManualDispatcher::~ManualDispatcher() {
    // Destroying the jobs may free queues, which remove their own jobs: repeat until empty.
    while (state_->dropAll()) {
    }
}

std::shared_ptr<SerialQueue> ManualDispatcher::serialQueue(std::string label) {
    return std::make_shared<ManualQueue>(std::move(label), state_);
}

std::shared_ptr<Queue> ManualDispatcher::concurrentQueue(std::string label) {
    // Run on the test's thread, jobs of a concurrent queue simply take turns.
    return std::make_shared<ManualQueue>(std::move(label), state_);
}

Queue& ManualDispatcher::global() {
    return *global_;
}

std::size_t ManualDispatcher::runUntilIdle() {
    std::size_t ran = 0;
    State::Key key;
    State::Entry entry;
    while (state_->takeDue(clock_.monotonic(), nullptr, key, entry)) {
        state_->run(key, entry);
        ++ran;
    }
    return ran;
}

void ManualDispatcher::advance(double seconds) {
    const double target = clock_.monotonic() + std::max(0.0, seconds);
    State::Key key;
    State::Entry entry;
    while (state_->takeDue(target, nullptr, key, entry)) {
        clock_.advanceTo(key.first);
        state_->run(key, entry);
    }
    clock_.advanceTo(target);
}

std::size_t ManualDispatcher::pendingJobs() const {
    std::lock_guard lock(state_->mutex);
    std::size_t count = 0;
    for (const auto& [key, entry] : state_->entries) {
        if (!entry.timer || !entry.timer->cancelled) ++count;
    }
    return count;
}

}  // namespace velmora
