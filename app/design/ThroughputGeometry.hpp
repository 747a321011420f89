#pragma once
// Scale, grid and polylines of the throughput chart, for a rectangle of width w and height h.
#include <array>
#include <span>
#include <string>
#include <vector>

namespace velmora {

struct VLPoint {
    double x;
    double y;
    friend bool operator==(const VLPoint&, const VLPoint&) = default;
};

// max(1, largest sample of both series) x 1.15.
double chartScaleTop(std::span<const double> down, std::span<const double> up);
// The four grid lines' heights: top edge, two thirds, one third, bottom edge.
std::array<double, 4> chartGridLines(double h);
// Empty below two samples; otherwise spread over the full width.
std::vector<VLPoint> chartPolyline(std::span<const double> samples, double w, double h, double top);
// "Download <rate> <unit>, upload <rate> <unit>" of the last samples (0 for an empty series).
std::string chartAccessibilityValue(std::span<const double> down, std::span<const double> up);

}  // namespace velmora
