/*
 * Turns throughput samples into chart coordinates and a spoken summary. Both series go through
 * `chartScaleTop` together, and its result is passed to `chartPolyline` for each, so that the two
 * lines share one scale.
 */
#include "app/design/ThroughputGeometry.hpp"

#include <algorithm>
#include <cmath>

#include "app/design/Formatters.hpp"

namespace velmora {
namespace {

// A sample that is not a number would poison the scale; it counts as silence.
double sample(double v) {
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace

double chartScaleTop(std::span<const double> down, std::span<const double> up) {
    double m = 0;
    for (double v : down) m = std::max(m, sample(v));
    for (double v : up) m = std::max(m, sample(v));
    // The minimum of 1 keeps `chartPolyline` from dividing by zero when all is silent. The factor
    // leaves headroom: a peak of 100 gives 115, so it is drawn about 13% below the top edge.
    return std::max(1.0, m) * 1.15;
}

std::array<double, 4> chartGridLines(double h) {
    std::array<double, 4> ys{};
    for (int i = 0; i < 4; ++i) ys[static_cast<std::size_t>(i)] = h * i / 3.0;
    return ys;
}

std::vector<VLPoint> chartPolyline(std::span<const double> v, double w, double h, double top) {
    std::vector<VLPoint> points;
    const std::size_t n = v.size();
    // A single sample would make the divisor below zero.
    if (n < 2) return points;
    const double step = w / static_cast<double>(n - 1);
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        points.push_back({static_cast<double>(i) * step, h - h * sample(v[i]) / top});
    return points;
}

std::string chartAccessibilityValue(std::span<const double> down, std::span<const double> up) {
    // `back()` on an empty span is undefined, hence the test.
    const auto d = formatRate(down.empty() ? 0.0 : down.back());
    const auto u = formatRate(up.empty() ? 0.0 : up.back());
    return "Download " + d.value + " " + d.unit + ", upload " + u.value + " " + u.unit;
}

}  // namespace velmora
