/*
 * Pins the contract of the two dispatchers. The manual one runs jobs on the test's own thread when
 * asked and moves a simulated clock, so order and due times can be checked exactly; the system one
 * uses real threads, so its tests meet through promises, sync calls and atomics. They differ when
 * a queue is destroyed: the manual dispatcher drops waiting work, the system one finishes what was
 * submitted before the destructor returns.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "platform/base/Dispatch.hpp"
#include "platform/base/ManualDispatcher.hpp"

namespace velmora {
namespace {

TEST(ManualDispatcher, RunsJobsInOrderOnlyWhenAsked) {
    ManualDispatcher dispatcher;
    auto queue = dispatcher.serialQueue("net.velmoravpn.firewall.test");
    std::vector<int> order;
    queue->async([&] { order.push_back(1); });
    queue->async([&] {
        order.push_back(2);
        queue->async([&] { order.push_back(3); });  // submitted by a job, due now
    });
    EXPECT_TRUE(order.empty());
    // The count includes the job that the second job submitted, so running until idle goes on
    // until no due work is left.
    EXPECT_EQ(dispatcher.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualDispatcher, DelayedJobsRunWhenTheClockPassesThem) {
    ManualDispatcher dispatcher;
    auto queue = dispatcher.serialQueue("q");
    double start = dispatcher.clock().now();
    std::vector<double> ranAt;
    queue->asyncAfter(60, [&] { ranAt.push_back(dispatcher.clock().now() - start); });
    dispatcher.global().asyncAfter(0.5, [&] { ranAt.push_back(dispatcher.clock().now() - start); });
    // 59.9 passes the job due at 0.5 but not the one due at 60, and the two queues share one
    // clock.
    dispatcher.advance(59.9);
    ASSERT_EQ(ranAt.size(), 1u);
    EXPECT_DOUBLE_EQ(ranAt[0], 0.5);  // the clock reads the job's due time while it runs
    // A job whose due time equals the new clock reading runs: 59.9 + 0.1 reaches 60.
    dispatcher.advance(0.1);
    ASSERT_EQ(ranAt.size(), 2u);
    EXPECT_DOUBLE_EQ(ranAt[1], 60);
    EXPECT_EQ(dispatcher.pendingJobs(), 0u);
}

TEST(ManualDispatcher, TimersFireAtFirstDeadlineThenEveryPeriodUntilCancelled) {
    ManualDispatcher dispatcher;
    auto queue = dispatcher.serialQueue("core");
    int ticks = 0;
    // The first number is the delay to the first tick and the second the period, so ticks fall at
    // 10, 40, 70 and 100.
    auto timer = queue->timer(10, 30, [&] {
        EXPECT_TRUE(queue->isCurrent());
        ++ticks;
    });
    dispatcher.advance(9.99);
    EXPECT_EQ(ticks, 0);
    dispatcher.advance(0.01);
    EXPECT_EQ(ticks, 1);
    dispatcher.advance(90);  // 40, 70, 100
    EXPECT_EQ(ticks, 4);
    timer->cancel();
    dispatcher.advance(300);
    EXPECT_EQ(ticks, 4);
    // A cancelled timer also leaves the pending count, so no later tick stays scheduled.
    EXPECT_EQ(dispatcher.pendingJobs(), 0u);
}

TEST(ManualDispatcher, DestroyingATimerStopsIt) {
    ManualDispatcher dispatcher;
    auto queue = dispatcher.serialQueue("q");
    int ticks = 0;
    {
        auto timer = queue->timer(2, 2, [&] { ++ticks; });
        // Ticks at 2 and 4. Were the timer still alive, the ten seconds after the block would add
        // five more, at 6, 8, 10, 12 and 14.
        dispatcher.advance(4);
    }
    dispatcher.advance(10);
    EXPECT_EQ(ticks, 2);
}

TEST(ManualDispatcher, ACancelledDelayedJobNeverRunsAndLeavesNothingWaiting) {
    ManualDispatcher dispatcher;
    auto queue = dispatcher.serialQueue("q");
    // The job captures a copy, so the use count is 2 while it waits and falls to 1 when the
    // closure is destroyed. That shows cancelling frees the captures now and not at the due time.
    auto held = std::make_shared<int>(0);
    std::vector<int> ran;
    auto cancelled = queue->asyncAfterCancellable(5, [&, held] { ran.push_back(1); });
    auto kept = queue->asyncAfterCancellable(5, [&] { ran.push_back(2); });
    EXPECT_EQ(dispatcher.pendingJobs(), 2u);
    cancelled->cancel();
    EXPECT_EQ(dispatcher.pendingJobs(), 1u);
    EXPECT_EQ(held.use_count(), 1) << "the cancelled job is released at once";
    dispatcher.advance(10);
    EXPECT_EQ(ran, (std::vector<int>{2}));
    kept->cancel();      // after it ran: nothing happens
    cancelled->cancel();  // twice: the same
    EXPECT_EQ(dispatcher.pendingJobs(), 0u);
}

TEST(ManualDispatcher, SyncRunsWhatTheQueueHasDueFirst) {
    ManualDispatcher dispatcher;
    auto queue = dispatcher.serialQueue("q");
    auto other = dispatcher.serialQueue("other");
    std::vector<int> order;
    queue->async([&] { order.push_back(1); });
    other->async([&] { order.push_back(9); });
    queue->asyncAfter(5, [&] { order.push_back(5); });
    // sync first runs the job already due on this queue, which gives 1 before 2. It does not move
    // the clock, so the job due in 5 seconds stays waiting.
    int value = syncResult(*queue, [&] {
        EXPECT_TRUE(queue->isCurrent());
        order.push_back(2);
        return 42;
    });
    EXPECT_EQ(value, 42);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));  // other queues and later jobs wait
    EXPECT_FALSE(queue->isCurrent());
}

// Both the job due now and the delayed one are dropped, so a job that captures its owner's members
// does not run after the owner has destroyed its queue.
TEST(ManualDispatcher, WorkOfADestroyedQueueIsDropped) {
    ManualDispatcher dispatcher;
    int runs = 0;
    {
        auto queue = dispatcher.serialQueue("q");
        queue->async([&] { ++runs; });
        queue->asyncAfter(1, [&] { ++runs; });
    }
    dispatcher.advance(5);
    EXPECT_EQ(runs, 0);
}

TEST(ManualDispatcher, AdvanceMovesBothClockReadings) {
    ManualDispatcher dispatcher(1000.0);
    double mono = dispatcher.clock().monotonic();
    dispatcher.advance(2.5);
    EXPECT_DOUBLE_EQ(dispatcher.clock().now(), 1002.5);
    EXPECT_DOUBLE_EQ(dispatcher.clock().monotonic(), mono + 2.5);
    // Changing the wall clock leaves the monotonic reading alone, so intervals measured with
    // monotonic survive a clock set backwards.
    dispatcher.manualClock().setNow(900);  // the wall clock set backwards
    EXPECT_DOUBLE_EQ(dispatcher.clock().now(), 900);
    EXPECT_DOUBLE_EQ(dispatcher.clock().monotonic(), mono + 2.5);
}

std::string threadName() {
    // Linux thread names take at most 16 bytes with the final zero, so this buffer is large enough
    // for the call.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(SystemDispatcher, SerialQueueKeepsOrderAndNamesItsThread) {
    auto queue = systemDispatcher().serialQueue("net.velmoravpn.firewall.policy");
    std::vector<int> order;
    for (int i = 0; i < 100; ++i) queue->async([&order, i] { order.push_back(i); });
    // The queue is serial, so this sync returns after the 100 jobs before it. That makes reading
    // order from the test's thread free of a race.
    std::string name = syncResult(*queue, [] { return threadName(); });
    EXPECT_EQ(name, "net.velmoravpn.");  // the first 15 characters
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    // sync from inside the queue runs at once instead of deadlocking
    bool nested = false;
    queue->sync([&] { queue->sync([&] { nested = queue->isCurrent(); }); });
    EXPECT_TRUE(nested);
}

TEST(SystemDispatcher, DelayedJobAndTimerRunOnTheirQueue) {
    auto queue = systemDispatcher().serialQueue("timers");
    std::promise<bool> delayed;
    queue->asyncAfter(0.01, [&] { delayed.set_value(queue->isCurrent()); });
    EXPECT_TRUE(delayed.get_future().get());

    std::atomic<int> ticks{0};
    std::promise<void> third;
    auto timer = queue->timer(0.001, 0.001, [&] {
        // Tested for exactly 3 because later ticks may come before the cancel, and setting a
        // promise twice throws.
        if (++ticks == 3) third.set_value();
    });
    third.get_future().wait();
    timer->cancel();  // waits for a running handler; none runs afterwards
    int after = ticks.load();
    // Passes once through the queue, so a tick that was still queued would have run before the
    // counts are compared.
    queue->sync([] {});
    EXPECT_EQ(ticks.load(), after);
}

TEST(SystemDispatcher, ACancelledDelayedJobNeverRunsAndIsReleased) {
    auto queue = systemDispatcher().serialQueue("cancel");
    auto held = std::make_shared<int>(0);
    std::atomic<bool> cancelledRan{false};
    auto cancelled = queue->asyncAfterCancellable(0.02, [&, held] { cancelledRan = true; });
    cancelled->cancel();
    EXPECT_EQ(held.use_count(), 1) << "the cancelled job is released at once";
    // A later job on the same queue: once it has run, the cancelled one's time is long past.
    std::promise<void> later;
    auto kept = queue->asyncAfterCancellable(0.05, [&] { later.set_value(); });
    later.get_future().wait();
    // later is set from inside the job, so this waits until that job has fully returned.
    queue->sync([] {});
    EXPECT_FALSE(cancelledRan.load());
    kept->cancel();  // after it ran: nothing happens
}

TEST(SystemDispatcher, ConcurrentQueueRunsJobsSideBySide) {
    auto pool = systemDispatcher().concurrentQueue("net.velmoravpn.firewall.dns.upstream");
    // Two jobs that each wait for the other can only finish when they run at once.
    std::promise<void> first, second;
    std::promise<void> done1, done2;
    // Each job holds its own copy of the other's shared future and sets its own promise before
    // waiting, so neither depends on which starts first.
    auto f1 = first.get_future().share();
    auto f2 = second.get_future().share();
    pool->async([&, f2] {
        first.set_value();
        f2.wait();
        done1.set_value();
    });
    pool->async([&, f1] {
        second.set_value();
        f1.wait();
        done2.set_value();
    });
    done1.get_future().wait();
    done2.get_future().wait();

    std::promise<void> global;
    systemDispatcher().global().async([&] { global.set_value(); });
    global.get_future().wait();
}

TEST(SystemDispatcher, QueueReleasedByItsOwnJobShutsDownCleanly) {
    auto queue = systemDispatcher().serialQueue("self-release");
    std::promise<void> released;
    // The reference lives on the heap so that the job can drop it itself. Once the local one is
    // reset, the queue's destructor runs inside its own job, where joining its own thread would
    // never work.
    auto* holder = new std::shared_ptr<SerialQueue>(queue);
    queue.reset();
    (*holder)->async([holder, &released] {
        delete holder;  // the last reference goes away on the queue's own thread
        // Reached through the closure after the queue has gone, so the running job must stay alive
        // longer than the queue object.
        released.set_value();
    });
    released.get_future().wait();
}

TEST(SystemDispatcher, DestroyingAQueueRunsWhatWasSubmitted) {
    std::atomic<int> runs{0};
    {
        auto queue = systemDispatcher().serialQueue("drain");
        for (int i = 0; i < 50; ++i) queue->async([&] { ++runs; });
    }
    // No wait is needed: the destructor has returned, so the 50 jobs have finished, and their
    // reference to runs is no longer used.
    EXPECT_EQ(runs.load(), 50);
}

}  // namespace
}  // namespace velmora
