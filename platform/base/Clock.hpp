#pragma once

#include <atomic>

namespace velmora {

// Time as the system sees it: wall-clock dates as seconds since 1970 and a monotonic
// reading for deadlines. Components read time only through a Clock so that tests can
// step it.
class Clock {
  public:
    virtual ~Clock() = default;
    // Wall-clock time, seconds since 1970 (may jump when the system clock is set).
    virtual double now() const = 0;
    // Seconds on a clock that never goes backwards; only differences mean anything.
    virtual double monotonic() const = 0;
};

// The process's real clock.
class SystemClock final : public Clock {
  public:
    double now() const override;
    double monotonic() const override;
};
Clock& systemClock();

// A clock that moves only when a test moves it.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(double wallStart = 1'800'000'000.0, double monotonicStart = 1000.0)
        : wall_(wallStart), mono_(monotonicStart) {}
    double now() const override { return wall_.load(); }
    double monotonic() const override { return mono_.load(); }
    // Moves both readings forward.
    void advance(double seconds);
    // Sets the wall clock alone, as when the user changes the system time.
    void setNow(double wall) { wall_.store(wall); }
    // Moves the monotonic reading to `monotonic` (if later) and the wall clock with it.
    void advanceTo(double monotonic);

  private:
    std::atomic<double> wall_;
    std::atomic<double> mono_;
};

}  // namespace velmora
