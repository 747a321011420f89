/*
 * Converts firewall rules to the text of a rules file and back; reading and writing the disk is
 * left to the caller. Writing goes through exportedRules and then encodeRulesFile, which takes
 * each rule's shared JSON form and swaps its dates from seconds to internet date-times. Reading
 * goes the other way in readRulesFile: structure, dates and decoding first, then the marker, the
 * version, rule validity and ids. The first failed check ends the reading with a refusal, so a
 * caller gets the whole list or a message, never part of a list.
 */
#include "app/screens/apps-rules/RulesFile.hpp"

#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

#include "filter/engine/RuleValidation.hpp"
#include "model/Json.hpp"

namespace velmora::screens {
namespace {

using Json = nlohmann::json;

// The rule members that hold dates; "expires" may be absent.
constexpr const char* kRuleDates[] = {"created", "modified", "expires"};

// One sentence serves broken JSON, missing members, bad dates, undecodable rules and a wrong
// marker alike.
const char* const kNotARulesFile = "That isn't a VelmoraVPN Firewall rules file.";

// Reads exactly `count` digits starting at `at`; a sign or a space fails. "09" gives 0 * 10 + 0 =
// 0, then 0 * 10 + 9 = 9. Use `value` only after a true result: a failure can leave it unset or
// half built. Callers here ask for four digits at most, so the int can't overflow.
bool digits(const std::string& text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// A rule object of the file with its dates turned into the shared form's seconds; nothing when
// a date is not an internet date-time.
std::optional<Json> withSharedDates(Json rule) {
    if (!rule.is_object()) return std::nullopt;
    for (const char* key : kRuleDates) {
        auto member = rule.find(key);
        // An absent or null date is passed on untouched, so whether the rule can do without it is
        // left to the decoding.
        if (member == rule.end() || member->is_null()) continue;
        // A bare number is refused even though the shared form uses one: in the file, dates must
        // be text.
        if (!member->is_string()) return std::nullopt;
        auto date = parseInternetDateTime(member->get<std::string>());
        if (!date) return std::nullopt;
        *member = date->secondsSince1970;
    }
    return rule;
}

}  // namespace

std::string internetDateTime(Date date) {
    // The cast alone would round towards zero. With floor, -0.5 becomes -1, so times before 1970
    // also fall back to the earlier whole second.
    const auto seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::optional<Date> parseInternetDateTime(const std::string& text) {
    // YYYY-MM-DDTHH:MM:SS then Z or ±HH:MM.
    int year, month, day, hour, minute, second;
    // The length test has to come first, because the separators are then indexed directly.
    if (text.size() < 20 || !digits(text, 0, 4, year) || text[4] != '-' ||
        !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) ||
        text[10] != 'T' || !digits(text, 11, 2, hour) || text[13] != ':' ||
        !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return std::nullopt;
    int offset = 0;
    if (text.size() == 20 && text[19] == 'Z') {
        offset = 0;
    } else if (text.size() == 25 && (text[19] == '+' || text[19] == '-') && text[22] == ':') {
        int offsetHours, offsetMinutes;
        if (!digits(text, 20, 2, offsetHours) || !digits(text, 23, 2, offsetMinutes) ||
            offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // Seconds east of UTC, hence subtracted at the end: 10:30:00+01:00 has offset 3600 and
        // becomes 09:30:00Z.
        offset = (offsetHours * 60 + offsetMinutes) * 60 * (text[19] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // February has 29 days here whatever the year; the trip through timegm and back settles leap
    // years. 2025-02-29T00:00:00Z passes this table, comes back as 1 March, and is refused because
    // 1 is not 29. The month's range is tested before it indexes the table.
    static constexpr int kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDaysIn[month - 1] || hour > 23 ||
        minute > 59 || second > 60)
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const std::time_t utc = timegm(&fields);
    // timegm normalises 30 February into March: such a day is not a date.
    std::tm back{};
    gmtime_r(&utc, &back);
    if (back.tm_mday != day && second != 60) return std::nullopt;
    return Date{static_cast<double>(utc - offset)};
}

// Leaving built-in rules out also keeps the file importable: readRulesFile refuses a rule whose id
// belongs to a built-in rule of the current policy.
std::vector<FirewallRule> exportedRules(const std::vector<FirewallRule>& rules) {
    std::vector<FirewallRule> kept;
    for (const auto& rule : rules)
        if (rule.provenance != RuleProvenance::builtIn) kept.push_back(rule);
    return kept;
}

std::string encodeRulesFile(const std::vector<FirewallRule>& rules, Date exported) {
    // nlohmann's objects keep their keys sorted, so the shared form read back into one and
    // dumped indented is the file's layout.
    Json list = Json::array();
    for (const auto& rule : rules) {
        // Going through the shared encoding means that only the dates need handling here. The
        // number test below leaves an absent or null "expires" as it is.
        Json object = Json::parse(velmora::json::encode(rule));
        for (const char* key : kRuleDates) {
            auto member = object.find(key);
            if (member != object.end() && member->is_number())
                *member = internetDateTime(Date{member->get<double>()});
        }
        list.push_back(std::move(object));
    }
    Json file = {{"format", kRulesFileFormat},
                 {"version", kRulesFileVersion},
                 {"exported", internetDateTime(exported)},
                 {"rules", std::move(list)}};
    return file.dump(2) + "\n";
}

std::string exportedMessage(std::size_t count) {
    return "Exported " + std::to_string(count) + " rules.";
}

std::string saveFailedMessage(const std::string& systemError) {
    return "Couldn't save the file: " + systemError;
}

RulesFileReading readRulesFile(const std::string& text,
                               const std::vector<FirewallRule>& currentRules) {
    const RulesFileRefusal notARulesFile{kNotARulesFile};
    // With exceptions off, malformed text yields a discarded value, which is not an object and so
    // gets the ordinary refusal.
    Json file = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!file.is_object()) return notARulesFile;
    auto format = file.find("format");
    auto version = file.find("version");
    auto exported = file.find("exported");
    auto rules = file.find("rules");
    // Each member is compared with end() before it is dereferenced, so the order of these tests
    // matters. The export time must parse, but its value is not used afterwards.
    if (format == file.end() || !format->is_string() || version == file.end() ||
        !version->is_number_integer() || exported == file.end() || !exported->is_string() ||
        !parseInternetDateTime(exported->get<std::string>()) || rules == file.end() ||
        !rules->is_array())
        return notARulesFile;

    std::vector<FirewallRule> decoded;
    decoded.reserve(rules->size());
    for (const auto& element : *rules) {
        auto shared = withSharedDates(element);
        if (!shared) return notARulesFile;
        auto rule = velmora::json::tryDecode<FirewallRule>(shared->dump());
        if (!rule) return notARulesFile;
        decoded.push_back(std::move(*rule));
    }

    if (format->get<std::string>() != kRulesFileFormat) return notARulesFile;
    // A version that does not fit a signed 64-bit number is a newer one too.
    if (version->is_number_unsigned() ? version->get<std::uint64_t>() > kRulesFileVersion
                                      : version->get<std::int64_t>() > kRulesFileVersion)
        return RulesFileRefusal{"That file was made by a newer version. Update the app first."};
    for (const auto& rule : decoded) {
        if (auto problem = validate(rule)) return RulesFileRefusal{"Import refused: " + *problem};
    }

    // The import keeps the built-in rules, so their ids are taken as well.
    std::vector<FirewallRule> kept;
    for (const auto& rule : currentRules)
        if (rule.provenance == RuleProvenance::builtIn) kept.push_back(rule);
    // Covers ids repeated within the file as well as clashes with the kept rules.
    if (auto shared = firstSharedRuleID(kept, decoded))
        return RulesFileRefusal{"Import refused: more than one rule has the id " + *shared + "."};
    // Only the file's rules are handed back; the built-in ones were collected just for the id
    // check.
    return decoded;
}

}  // namespace velmora::screens
