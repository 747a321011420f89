// Number, size, rate, duration and time formatting in fixed British conventions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "app/design/Formatters.hpp"

namespace velmora {
namespace {

// Formatting follows the local time zone; the tests pin one that has summer time.
class LocalTime : public ::testing::Test {
  protected:
    // gtest runs this once, before the first test of the fixture. TZ belongs to the whole process
    // and stays set afterwards, and tzset makes the C library read it again before mktime is
    // called.
    static void SetUpTestSuite() {
        setenv("TZ", "Europe/London", 1);
        tzset();
    }
    // Takes the month as 1 to 12 and the full year, shifts both to the tm conventions and returns
    // seconds since the epoch.
    static Date local(int year, int month, int day, int h, int m, int s) {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = h;
        parts.tm_min = m;
        parts.tm_sec = s;
        // A negative value lets mktime work out whether summer time applies. With the zero left by
        // the initialiser, 13:02:03 in July would be taken as winter time and come back as
        // 14:02:03.
        parts.tm_isdst = -1;
        return Date{static_cast<double>(std::mktime(&parts))};
    }
};

TEST(Formatters, CountsAreGroupedWithCommas) {
    // The sign must not count as a digit, so -999 gets no comma. INT64_MIN has no positive
    // counterpart in 64 bits, so an implementation can't simply negate it.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {-999, "-999"},
        {100000, "100,000"},
        {INT64_MAX, "9,223,372,036,854,775,807"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(formatCount(value), text) << value;
}

TEST(Formatters, BytesInDecimalUnits) {
    // The unit and the number of decimals follow from the raw count, before rounding: 999,999
    // stays in KB and reads 1000, and 9,999,999 keeps its decimal as 10.0 while 10,000,000 loses
    // it. GB is the last unit, so larger counts just grow longer.
    const std::tuple<std::uint64_t, const char*, const char*> cases[] = {
        {0, "0", "B"},
        {999, "999", "B"},
        {1000, "1", "KB"},
        {1500, "2", "KB"},  // exact half rounds to even
        {2500, "2", "KB"},
        {999'999, "1000", "KB"},
        {1'000'000, "1.0", "MB"},
        {9'999'999, "10.0", "MB"},
        {10'000'000, "10", "MB"},
        {999'999'999, "1000", "MB"},
        {1'000'000'000, "1.00", "GB"},
        {1'234'567'890'123, "1234.57", "GB"},
        {UINT64_MAX, "18446744073.71", "GB"},
    };
    for (const auto& [n, value, unit] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(formatBytes(n), (VLNumberAndUnit{value, unit}));
    }
}

TEST(Formatters, RatesInBitsPerSecond) {
    // Input is bytes per second and output is bits: 124.9 * 8 = 999.2 reads 999 b/s, and 125 * 8 =
    // 1000 moves on to kb/s. Negative and NaN rates read as zero.
    const std::tuple<double, const char*, const char*> cases[] = {
        {0, "0", "b/s"},          {124.9, "999", "b/s"},
        {125, "1", "kb/s"},       {124'999, "1000", "kb/s"},
        {125'000, "1.0", "Mb/s"}, {1'562'500, "12.5", "Mb/s"},
        {-40, "0", "b/s"},        {std::numeric_limits<double>::quiet_NaN(), "0", "b/s"},
    };
    for (const auto& [rate, value, unit] : cases) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(formatRate(rate), (VLNumberAndUnit{value, unit}));
    }
}

TEST(Formatters, DurationsAsHoursMinutesSeconds) {
    // Fractions are cut, not rounded, so a second shows only once it is complete: 3725.9 is 1 h, 2
    // min and 5 s. Hours have no upper limit and may take three digits.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00:00"},  {59.99, "00:00:59"},   {3725.9, "01:02:05"},
        {-3, "00:00:00"}, {360000, "100:00:00"}, {86399, "23:59:59"},
    };
    for (const auto& [d, text] : cases) EXPECT_EQ(formatDuration(d), text) << d;
}

TEST_F(LocalTime, RelativeTimeSteps) {
    const auto now = local(2026, 3, 4, 14, 5, 0);
    const std::pair<double, const char*> cases[] = {
        {-30, "now"},  // a date after now
        {0, "now"},          {4.9, "now"},           {5, "5s ago"},        {12.7, "12s ago"},
        {59, "59s ago"},     {60, "1 min ago"},      {3599, "59 min ago"}, {3600, "1 h ago"},
        {86399, "23 h ago"}, {86400, "3 Mar 14:05"},
    };
    for (const auto& [ago, text] : cases) {
        SCOPED_TRACE(ago);
        EXPECT_EQ(relativeTime(now - ago, now), text);
    }
    // NaN fails every ordered comparison, so it must not fall through the age steps to the date
    // form.
    EXPECT_EQ(relativeTime(Date{std::nan("")}, now), "now");
}

TEST_F(LocalTime, TimestampsShowTheTimeTodayAndTheDayOtherwise) {
    // The calendar day decides, not the age: 09:05 the day before shows its date, and so does the
    // same day and month of another year.
    const auto now = local(2026, 3, 3, 18, 0, 0);
    EXPECT_EQ(formatTimestamp(local(2026, 3, 3, 9, 5, 7), now), "09:05:07");
    EXPECT_EQ(formatTimestamp(local(2026, 3, 2, 9, 5, 7), now), "2 Mar 09:05");
    EXPECT_EQ(formatTimestamp(local(2025, 3, 3, 9, 5, 7), now), "3 Mar 09:05");
    EXPECT_EQ(formatTimestamp(local(2026, 3, 3, 0, 0, 0), now), "00:00:00");
    // Summer time: the local wall clock, 24-hour, with the British abbreviation of September.
    EXPECT_EQ(formatDayTime(local(2026, 9, 21, 23, 59, 0)), "21 Sept 23:59");
    EXPECT_EQ(formatTimeOfDay(local(2026, 7, 1, 13, 2, 3)), "13:02:03");
    EXPECT_EQ(formatDayTime(local(2026, 12, 31, 7, 8, 0)), "31 Dec 07:08");
    // The far-off date of a pause without an end still has a day.
    EXPECT_EQ(formatTimestamp(Date::distantFuture(), now), "1 Jan 00:00");
}

TEST(Formatters, FixedRoundsHalvesToEven) {
    // These inputs are exact in binary, so each is a true tie: 0.125 goes down to 0.12 and 0.375
    // up to 0.38, both ending in an even digit.
    EXPECT_EQ(formatFixed(0.5, 0), "0");
    EXPECT_EQ(formatFixed(1.5, 0), "2");
    EXPECT_EQ(formatFixed(0.125, 2), "0.12");
    EXPECT_EQ(formatFixed(0.375, 2), "0.38");
    EXPECT_EQ(formatFixed(2.25, 1), "2.2");
}

}  // namespace
}  // namespace velmora
