/*
 * Turns an end time into a short text for the reader. The given date and the calendar's current
 * time both pass through wholeSeconds and the same localTime function, so the two days are
 * compared in one time zone. The clock and the zone come in through LocalCalendar, so a caller can
 * fix both.
 */
#include "filter/engine/UntilText.hpp"

#include <array>
#include <cmath>

namespace velmora {
namespace {

// Rounds down, so -0.5 becomes -1 and not 0. A NaN comes out as the upper limit, because fmin
// returns its other argument.
std::int64_t wholeSeconds(Date date) {
    const double s = std::floor(date.secondsSince1970);
    // Dates far outside any calendar are pinned rather than overflowing the conversion.
    constexpr double kLimit = 1e15;
    return static_cast<std::int64_t>(std::fmax(-kLimit, std::fmin(kLimit, s)));
}

void appendTwoDigits(std::string& out, int value) {
    out.push_back(static_cast<char>('0' + (value / 10) % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

const LocalCalendar& LocalCalendar::system() {
    static const LocalCalendar calendar{[] { return Date::now(); },
                                        [](std::int64_t seconds) {
                                            const auto t = static_cast<std::time_t>(seconds);
                                            std::tm parts{};
                                            localtime_r(&t, &parts);
                                            return parts;
                                        }};
    return calendar;
}

std::string untilText(Date date) {
    return untilText(date, LocalCalendar::system());
}

std::string untilText(Date date, const LocalCalendar& calendar) {
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar",  "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"};
    const std::tm when = calendar.localTime(wholeSeconds(date));
    const std::tm today = calendar.localTime(wholeSeconds(calendar.now()));
    std::string out;
    // tm_yday repeats every year, so the year has to match as well.
    if (when.tm_year != today.tm_year || when.tm_yday != today.tm_yday) {
        out += std::to_string(when.tm_mday);
        out.push_back(' ');
        // tm_mon counts from 0, so 8 gives "Sept"; the remainder keeps the index inside the table.
        out += kMonths[static_cast<std::size_t>(when.tm_mon) % 12];
        out.push_back(' ');
    }
    appendTwoDigits(out, when.tm_hour);
    out.push_back(':');
    appendTwoDigits(out, when.tm_min);
    return out;
}

}  // namespace velmora
