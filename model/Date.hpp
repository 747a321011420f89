#pragma once
// A point in time as seconds since 1970-01-01 00:00:00 UTC, fraction kept: the form in which
// dates travel in JSON and are compared (two dates are equal only at the same instant exactly).

#include <compare>
#include <cstddef>
#include <functional>

namespace velmora {

struct Date {
    double secondsSince1970 = 0;

    // The current time from the system clock. Code that must be testable takes the time as a
    // parameter from the dispatch layer's clock instead of calling this.
    static Date now();

    // The date that stands for "until you turn them back on" (a pause without an end):
    // 4001-01-01 00:00:00 UTC, the same instant the other deliverable and stored policies use.
    static constexpr Date distantFuture() { return Date{64092211200.0}; }

    constexpr Date operator+(double seconds) const { return Date{secondsSince1970 + seconds}; }
    constexpr Date operator-(double seconds) const { return Date{secondsSince1970 - seconds}; }
    // Seconds from `other` to this date.
    constexpr double operator-(Date other) const {
        return secondsSince1970 - other.secondsSince1970;
    }

    friend constexpr bool operator==(Date, Date) = default;
    friend constexpr auto operator<=>(Date, Date) = default;
};

// Midnight at the start of the local calendar day (current time zone) that holds `moment`.
Date startOfLocalDay(Date moment);

}  // namespace velmora

template <>
struct std::hash<velmora::Date> {
    std::size_t operator()(velmora::Date d) const noexcept {
        return std::hash<double>{}(d.secondsSince1970);
    }
};
