#pragma once
// How every number, size, rate, duration and time is written, in fixed British conventions
// whatever the user's locale: grouping with commas, decimal units for sizes, bits per second for
// rates, 24-hour times in the local time zone.
#include <cstdint>
#include <string>

#include "model/Date.hpp"

namespace velmora {

struct VLNumberAndUnit {
    std::string value;
    std::string unit;
    friend bool operator==(const VLNumberAndUnit&, const VLNumberAndUnit&) = default;
};

// 1234567 -> "1,234,567".
std::string formatCount(std::int64_t value);
// "now", "12s ago", "3 min ago", "5 h ago", then the day and time.
std::string relativeTime(Date date, Date now);
// Decimal units: B, KB, MB, GB.
VLNumberAndUnit formatBytes(std::uint64_t bytes);
// Bytes per second in, bits per second out: b/s, kb/s, Mb/s.
VLNumberAndUnit formatRate(double bytesPerSecond);
// "HH:MM:SS", hours not limited to two digits.
std::string formatDuration(double seconds);
// The time of day for a date of today, the day and time otherwise, in the local time zone.
std::string formatTimestamp(Date date);
std::string formatTimestamp(Date date, Date now);

// The two date forms: "HH:mm:ss" and "d MMM HH:mm" (en_GB month abbreviations).
std::string formatTimeOfDay(Date date);
std::string formatDayTime(Date date);

// "%.<precision>f" of a value without the C locale's say in the decimal mark; rounding to
// nearest with exact halves to the even digit.
std::string formatFixed(double value, int precision);

}  // namespace velmora
