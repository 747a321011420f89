/*
 * Advances both directions by one tick: the pending bytes enter the raw window, and its mean
 * enters the series.
 */
#include "app/core/Throughput.hpp"

#include <numeric>

namespace velmora {
namespace {

void shiftIn(std::vector<double>& values, double value) {
    if (!values.empty()) values.erase(values.begin());
    values.push_back(value);
}

// Divides by the fixed window size. The windows start as five zeros, so a first tick of 500 bytes
// gives 100.
double mean(const std::vector<double>& window) {
    return std::accumulate(window.begin(), window.end(), 0.0) /
           static_cast<double>(kThroughputWindow);
}

}  // namespace

void sampleThroughput(ThroughputWindow& window, std::vector<double>& downSeries,
                      std::vector<double>& upSeries) {
    shiftIn(window.rawDown, static_cast<double>(window.pendingDown));
    shiftIn(window.rawUp, static_cast<double>(window.pendingUp));
    window.pendingDown = 0;
    window.pendingUp = 0;
    shiftIn(downSeries, mean(window.rawDown));
    shiftIn(upSeries, mean(window.rawUp));
}

}  // namespace velmora
