/*
 * Turns queue jobs into Qt events for one context object on the application's thread. Delays and
 * timers are posted there first too, because a QTimer has to be started on the thread it belongs
 * to. Cancellable work shares a Cancellation with the handle given to the caller: its locked flag
 * decides whether a handler may still run, and its QTimer pointer lets a cancel remove the timer.
 */
#include "MainQueue.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace velmora {

namespace {

// Rounds to the nearest millisecond: 0.0004 s gives 0 and 0.0006 s gives 1. The cap comes before
// the cast, since converting a double too large for int is undefined.
int milliseconds(double seconds) {
    if (seconds <= 0) return 0;
    const double ms = seconds * 1000.0;
    return ms > 2'000'000'000.0 ? 2'000'000'000 : static_cast<int>(ms + 0.5);
}

// Shared by a timer or delayed job and its handle: cancelling from another thread waits for a
// handler running at that moment.
struct Cancellation {
    // Recursive because a handler runs with the lock held and may cancel its own work, which locks
    // again on the same thread.
    std::recursive_mutex running;
    bool cancelled = false;
    QPointer<QTimer> timer;  // touched on the GUI thread only
};

// Marks the work cancelled (waiting for a handler running on another thread) and drops its
// QTimer on the GUI thread, so a cancelled time-out costs the event loop nothing more.
void cancelWork(const std::shared_ptr<Cancellation>& state, const QPointer<QObject>& context) {
    {
        std::lock_guard lock(state->running);
        state->cancelled = true;
    }
    if (context) {
        // Queued even on the GUI thread, so a handler that cancels itself doesn't delete the
        // QTimer while it is emitting. A timer never made or already gone leaves a null pointer,
        // and deleting that does nothing.
        QMetaObject::invokeMethod(
            context.data(), [state] { delete state->timer.data(); }, Qt::QueuedConnection);
    }
}

bool isCancelled(const std::shared_ptr<Cancellation>& state) {
    std::lock_guard lock(state->running);
    return state->cancelled;
}

class QtTimer final : public Timer {
  public:
    QtTimer(std::shared_ptr<Cancellation> state, QObject* context)
        : state_(std::move(state)), context_(context) {}
    ~QtTimer() override { cancel(); }
    void cancel() override { cancelWork(state_, context_); }

  private:
    std::shared_ptr<Cancellation> state_;
    QPointer<QObject> context_;
};

// Unlike QtTimer, dropping this handle cancels nothing; the job still runs unless cancel() is
// called.
class QtPendingJob final : public PendingJob {
  public:
    QtPendingJob(std::shared_ptr<Cancellation> state, QObject* context)
        : state_(std::move(state)), context_(context) {}
    void cancel() override { cancelWork(state_, context_); }

  private:
    std::shared_ptr<Cancellation> state_;
    QPointer<QObject> context_;
};

}  // namespace

std::shared_ptr<MainQueue> MainQueue::create(std::string label) {
    return std::shared_ptr<MainQueue>(new MainQueue(std::move(label)));
}

MainQueue::MainQueue(std::string label)
    : label_(std::move(label)), context_(std::make_unique<QObject>()) {
    // Lets a queue made on another thread deliver on the application's; without an application the
    // context stays on the creating thread.
    if (auto* app = QCoreApplication::instance()) context_->moveToThread(app->thread());
}

MainQueue::~MainQueue() = default;

void MainQueue::async(Job job) {
    // Queued calls to one object are delivered in the order they were posted.
    QMetaObject::invokeMethod(context_.get(), std::move(job), Qt::QueuedConnection);
}

void MainQueue::asyncAfter(double delay, Job job) {
    const int ms = milliseconds(delay);
    QObject* context = context_.get();
    // The delay counts from the delivery of this posted call, not from the post itself.
    async([context, ms, job = std::move(job)]() mutable {
        QTimer::singleShot(ms, context, std::move(job));
    });
}

std::unique_ptr<PendingJob> MainQueue::asyncAfterCancellable(double delay, Job job) {
    auto state = std::make_shared<Cancellation>();
    const int ms = milliseconds(delay);
    QObject* context = context_.get();
    async([context, ms, state, job = std::move(job)]() mutable {
        // Cancelled before the post was delivered: no timer is made.
        if (isCancelled(state)) return;
        auto* timer = new QTimer(context);
        timer->setSingleShot(true);
        state->timer = timer;
        QObject::connect(timer, &QTimer::timeout, context, [state, timer, job] {
            timer->deleteLater();
            // Held while the job runs, so the job must not wait for a thread that is cancelling
            // it.
            std::lock_guard lock(state->running);
            if (state->cancelled) return;
            state->cancelled = true;
            job();
        });
        timer->start(ms);
    });
    return std::make_unique<QtPendingJob>(state, context);
}

std::unique_ptr<Timer> MainQueue::timer(double firstAfter, double period, Job handler) {
    auto state = std::make_shared<Cancellation>();
    const int first = milliseconds(firstAfter);
    // An interval of 0 would fire on every pass of the event loop, so a period that rounds to 0
    // becomes 1 ms.
    const int every = std::max(1, milliseconds(period));
    QObject* context = context_.get();
    async([context, first, every, state, handler = std::move(handler)]() mutable {
        if (isCancelled(state)) return;
        auto* timer = new QTimer(context);
        state->timer = timer;
        QObject::connect(timer, &QTimer::timeout, context, [state, timer, every, handler] {
            std::lock_guard lock(state->running);
            if (state->cancelled) return;
            // The timer starts with the first delay and changes to the period at its first
            // timeout: with 5 s and 1 s it starts at 5000 and goes on at 1000.
            if (timer->interval() != every) timer->setInterval(every);
            handler();
        });
        timer->start(first);
    });
    return std::make_unique<QtTimer>(state, context);
}

bool MainQueue::isCurrent() const {
    return QThread::currentThread() == context_->thread();
}

void MainQueue::sync(Job job) {
    // Waiting here for a posted job would never end, as this thread is the one that has to run it.
    if (isCurrent()) {
        job();
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    async([&] {
        job();
        // Notified under the lock, so the waiter can't return and destroy these locals before
        // notify_one() is through.
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
}

}  // namespace velmora
