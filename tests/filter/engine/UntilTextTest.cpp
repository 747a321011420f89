#include "filter/engine/UntilText.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// A calendar in a fixed time zone `offsetHours` east of UTC, with the clock at `now`.
LocalCalendar fixedZone(Date now, int offsetHours) {
    return {[now] { return now; },
            [offsetHours](std::int64_t seconds) {
                const auto t = static_cast<std::time_t>(seconds + offsetHours * 3600);
                std::tm parts{};
                gmtime_r(&t, &parts);
                return parts;
            }};
}

// 2026-03-03 14:05:30 UTC.
constexpr double kTuesday = 1772546730;

TEST(UntilText, TodayShowsTheTimeElseTheDayToo) {
    const auto utc = fixedZone(Date{kTuesday}, 0);
    EXPECT_EQ(untilText(Date{kTuesday}, utc), "14:05");
    EXPECT_EQ(untilText(Date{kTuesday + 59.9}, utc), "14:06");  // seconds are dropped, not rounded
    EXPECT_EQ(untilText(Date{kTuesday - 14 * 3600 - 5 * 60 - 30}, utc), "00:00");
    EXPECT_EQ(untilText(Date{kTuesday + 9 * 3600 + 54 * 60}, utc), "23:59");
    EXPECT_EQ(untilText(Date{kTuesday + 10 * 3600}, utc), "4 Mar 00:05");
    EXPECT_EQ(untilText(Date{kTuesday - 86400}, utc), "2 Mar 14:05");
    EXPECT_EQ(untilText(Date{kTuesday + 365 * 86400.0}, utc), "3 Mar 14:05");  // next year
}

TEST(UntilText, UsesTheLocalTimeZoneForTheDayAndTheTime) {
    // 14:05 UTC is 23:05 in UTC+9: the same day there; 22:00 UTC is already tomorrow.
    const auto tokyo = fixedZone(Date{kTuesday}, 9);
    EXPECT_EQ(untilText(Date{kTuesday}, tokyo), "23:05");
    EXPECT_EQ(untilText(Date{kTuesday + 8 * 3600}, tokyo), "4 Mar 07:05");
    // In UTC-10 it is 04:05 on 3 March: 10:05 UTC is today there, 09:05 UTC yesterday.
    const auto honolulu = fixedZone(Date{kTuesday}, -10);
    EXPECT_EQ(untilText(Date{kTuesday - 4 * 3600}, honolulu), "00:05");
    EXPECT_EQ(untilText(Date{kTuesday - 5 * 3600}, honolulu), "2 Mar 23:05");
}

TEST(UntilText, BritishMonthAbbreviations) {
    const auto utc = fixedZone(Date{0}, 0);
    const char* months[] = {"Jan", "Feb", "Mar",  "Apr", "May", "Jun",
                            "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"};
    for (int m = 0; m < 12; ++m) {
        std::tm parts{};
        parts.tm_year = 127;  // 2027
        parts.tm_mon = m;
        parts.tm_mday = 9;
        parts.tm_hour = 8;
        parts.tm_min = 7;
        const Date date{static_cast<double>(timegm(&parts))};
        EXPECT_EQ(untilText(date, utc), std::string("9 ") + months[m] + " 08:07");
    }
}

TEST(UntilText, SystemCalendarGivesOneOfTheTwoForms) {
    const std::string today = untilText(Date::now());
    EXPECT_EQ(today.size(), 5u);
    EXPECT_EQ(today[2], ':');
    const std::string later = untilText(Date::distantFuture());
    EXPECT_TRUE(later.find(" Jan ") != std::string::npos ||
                later.find(" Dec ") != std::string::npos)
        << later;
}

}  // namespace
}  // namespace velmora
