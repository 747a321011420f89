#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Dispatch.hpp"

namespace velmora {

// A dispatcher for tests: nothing runs on its own. Jobs wait in one list ordered by due
// time; runUntilIdle() runs what is due now and advance() moves the manual clock,
// running every job and timer firing in due-time order as it passes, on the calling
// thread. Jobs may be submitted from any thread; one thread drives it.
class ManualDispatcher final : public Dispatcher {
  public:
    explicit ManualDispatcher(double wallStart = 1'800'000'000.0);
    ~ManualDispatcher() override;

    std::shared_ptr<SerialQueue> serialQueue(std::string label) override;
    std::shared_ptr<Queue> concurrentQueue(std::string label) override;
    Queue& global() override;
    Clock& clock() override { return clock_; }
    ManualClock& manualClock() { return clock_; }

    // Runs every job that is due, including jobs that those jobs submit for now.
    // Returns how many ran.
    std::size_t runUntilIdle();
    // Moves the clock forward by `seconds`, running due work on the way.
    void advance(double seconds);
    // Jobs waiting, due or not (a live timer counts as one).
    std::size_t pendingJobs() const;

    struct State;  // shared with the queues and timers it made

  private:
    ManualClock clock_;
    std::shared_ptr<State> state_;
    std::shared_ptr<Queue> global_;
};

}  // namespace velmora
