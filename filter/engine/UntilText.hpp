#pragma once
// How explanations word an end time: "14:05" for a time today, "3 Mar 14:05" otherwise, in
// British English and the local time zone.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "model/Date.hpp"

namespace velmora {

// The clock and time zone that "today" and the local time of day come from.
struct LocalCalendar {
    std::function<Date()> now;
    // The local calendar fields of a moment given in whole seconds since 1970.
    std::function<std::tm(std::int64_t)> localTime;

    // The system clock and the process's time zone.
    static const LocalCalendar& system();
};

// "HH:mm" when `date` falls on the current local day, else "d MMM HH:mm" (English month
// abbreviations as the British locale writes them: Jan, Feb, ..., Sept, ...).
std::string untilText(Date date);
std::string untilText(Date date, const LocalCalendar& calendar);

}  // namespace velmora
