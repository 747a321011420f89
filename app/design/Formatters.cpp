/*
 * Writes numbers, sizes, rates, durations and times as text with fixed separators and unit names,
 * independent of the user's locale. Date functions first pass through `wholeSeconds`, which makes
 * any input fit for the calendar, and then through `localParts`, which splits it in the local time
 * zone. Sizes and rates choose a unit by magnitude and leave the rounding to `formatFixed`. Values
 * that cannot be shown sensibly become zero or "now", so no function here reports an error.
 */
#include "app/design/Formatters.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>

namespace velmora {
namespace {

// Whole seconds since 1970 of a model date; far-off or broken values are held to a range that
// the calendar functions handle (about 300 000 years either side).
std::time_t wholeSeconds(Date date) {
    const double s = date.secondsSince1970;
    // Converting NaN or an infinity to an integer is undefined, so such a date becomes second 0.
    if (!std::isfinite(s)) return 0;
    constexpr double kLimit = 1e13;
    // Rounding down, not toward zero, keeps seconds before 1970 apart: -0.5 becomes -1, whereas a
    // plain cast would merge it with 0.
    return static_cast<std::time_t>(std::floor(std::fmax(-kLimit, std::fmin(kLimit, s))));
}

std::tm localParts(std::time_t t) {
    std::tm parts{};
    // `localtime_r` fills the caller's own struct, so calls from several threads do not overwrite
    // each other as they could with the shared buffer of `localtime`.
    localtime_r(&t, &parts);
    return parts;
}

// Writes the last two digits only, 7 as "07" and 123 as "23". The value must not be negative,
// since the remainders would then give characters below '0'.
void appendTwoDigits(std::string& out, int value) {
    out.push_back(char('0' + (value / 10) % 10));
    out.push_back(char('0' + value % 10));
}

void appendHourMinute(std::string& out, const std::tm& parts) {
    appendTwoDigits(out, parts.tm_hour);
    out.push_back(':');
    appendTwoDigits(out, parts.tm_min);
}

std::string timeOfDay(std::time_t t) {
    const std::tm p = localParts(t);
    std::string out;
    appendHourMinute(out, p);
    out.push_back(':');
    appendTwoDigits(out, p.tm_sec);
    return out;
}

std::string dayTime(std::time_t t) {
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar",  "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"};
    const std::tm p = localParts(t);
    std::string out = std::to_string(p.tm_mday);
    out.push_back(' ');
    out += kMonths[static_cast<std::size_t>(p.tm_mon) % 12];
    out.push_back(' ');
    appendHourMinute(out, p);
    return out;
}

std::string timestamp(std::time_t date, std::time_t now) {
    const std::tm d = localParts(date);
    const std::tm n = localParts(now);
    // The day of the year recurs every year, so the year is compared as well. This is a calendar
    // test, not a 24-hour one: 23:59 seen two minutes later already gets the day form.
    const bool today = d.tm_year == n.tm_year && d.tm_yday == n.tm_yday;
    return today ? timeOfDay(date) : dayTime(date);
}

// `secondsAgo` is cut toward zero; a date after now, or no number at all, reads "now".
std::string relative(double secondsAgo, std::time_t date) {
    // Written as a negation because every comparison with NaN is false, which sends NaN here too.
    if (!(secondsAgo >= 5)) return "now";
    // Comes before the cast below, so that a huge age never reaches the integer conversion.
    if (secondsAgo >= 86400) return dayTime(date);
    const auto s = static_cast<long long>(secondsAgo);
    if (s < 60) return std::to_string(s) + "s ago";
    if (s < 3600) return std::to_string(s / 60) + " min ago";
    return std::to_string(s / 3600) + " h ago";
}

}  // namespace

std::string formatFixed(double value, int precision) {
    // The largest double has 309 digits before the point; with sign and point that leaves room for
    // 89 decimals. A longer result makes `to_chars` fail and gives "0".
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer.data(), result.ptr);
}

std::string formatCount(std::int64_t value) {
    // The magnitude as unsigned, so that the most negative value has one too.
    std::uint64_t magnitude =
        value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    if (value < 0) out.push_back('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: for 1234567
        // before index 1 and index 4. The test of `i` prevents a leading comma in a number such as
        // 123456.
        if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

VLNumberAndUnit formatBytes(std::uint64_t n) {
    const double value = static_cast<double>(n);
    if (n <= 999) return {std::to_string(n), "B"};
    if (n <= 999'999) return {formatFixed(value / 1000.0, 0), "KB"};
    // One decimal is kept below ten million bytes: 1,500,000 gives "1.5" and 25,000,000 gives
    // "25".
    if (n <= 999'999'999) return {formatFixed(value / 1'000'000.0, n < 10'000'000 ? 1 : 0), "MB"};
    return {formatFixed(value / 1'000'000'000.0, 2), "GB"};
}

VLNumberAndUnit formatRate(double bytesPerSecond) {
    // A rate that is not a number or below zero has no meaning on screen: it shows as silence.
    const double rate = std::isfinite(bytesPerSecond) && bytesPerSecond > 0 ? bytesPerSecond : 0;
    const double bits = rate * 8.0;
    if (bits < 1000) return {formatFixed(bits, 0), "b/s"};
    if (bits < 1'000'000) return {formatFixed(bits / 1000.0, 0), "kb/s"};
    return {formatFixed(bits / 1'000'000.0, 1), "Mb/s"};
}

std::string formatDuration(double seconds) {
    std::int64_t t = 0;
    // The cast is defined only within the range of the integer, so NaN, infinities and negatives
    // stay at 0 and values from 9.2e18 are capped. Fractions are dropped: 3661.9 reads "01:01:01".
    if (std::isfinite(seconds) && seconds > 0)
        t = seconds >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(seconds);
    std::string out = t / 3600 < 10 ? "0" + std::to_string(t / 3600) : std::to_string(t / 3600);
    out.push_back(':');
    appendTwoDigits(out, static_cast<int>((t % 3600) / 60));
    out.push_back(':');
    appendTwoDigits(out, static_cast<int>(t % 60));
    return out;
}

std::string relativeTime(Date date, Date now) {
    return relative(now - date, wholeSeconds(date));
}

std::string formatTimestamp(Date date) {
    return formatTimestamp(date, Date::now());
}

std::string formatTimestamp(Date date, Date now) {
    return timestamp(wholeSeconds(date), wholeSeconds(now));
}

std::string formatTimeOfDay(Date date) {
    return timeOfDay(wholeSeconds(date));
}

std::string formatDayTime(Date date) {
    return dayTime(wholeSeconds(date));
}

}  // namespace velmora
