#pragma once
// The download and upload rates the throughput chart draws: the bytes the live mirror merges
// are gathered between ticks, and once a second each series gains the mean of the last five
// per-tick counts (bytes per second over five seconds) and drops its oldest point.

#include <cstdint>
#include <vector>

namespace velmora {

inline constexpr std::size_t kThroughputWindow = 5;

struct ThroughputWindow {
    std::uint64_t pendingDown = 0;  // bytes received since the last tick
    std::uint64_t pendingUp = 0;    // bytes sent since the last tick
    std::vector<double> rawDown = std::vector<double>(kThroughputWindow, 0.0);
    std::vector<double> rawUp = std::vector<double>(kThroughputWindow, 0.0);
};

// One tick: moves the pending counts into the windows, clears them, and appends one smoothed
// point to each series (dropping the first).
void sampleThroughput(ThroughputWindow& window, std::vector<double>& downSeries,
                      std::vector<double>& upSeries);

}  // namespace velmora
