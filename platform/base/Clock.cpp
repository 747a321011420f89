/*
 * Reads the system clocks as fractional seconds and steps the manual clock's two readings
 * together.
 */
#include "platform/base/Clock.hpp"

#include <chrono>

namespace velmora {

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::monotonic() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

void ManualClock::advance(double seconds) {
    if (seconds <= 0) return;
    wall_.store(wall_.load() + seconds);
    mono_.store(mono_.load() + seconds);
}

void ManualClock::advanceTo(double monotonic) {
    // From 1000, advanceTo(1005) adds 5 to both readings; a target at or before the current
    // reading changes nothing, so the monotonic one never runs back.
    double step = monotonic - mono_.load();
    if (step <= 0) return;
    wall_.store(wall_.load() + step);
    mono_.store(monotonic);
}

}  // namespace velmora
