#pragma once
// The rules export and import file: JSON with the marker "velmoravpn-firewall-rules", a
// version, the time of the export and the rules in their shared JSON form, except that every
// date is an internet date-time in whole seconds ("2025-03-01T09:30:00Z"). Written indented
// with sorted keys; read in any layout, with unknown members ignored.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/Date.hpp"
#include "model/FirewallRule.hpp"

namespace velmora::screens {

inline constexpr const char* kRulesFileFormat = "velmoravpn-firewall-rules";
inline constexpr int kRulesFileVersion = 1;
inline constexpr const char* kRulesFileName = "VelmoraVPN Firewall rules.json";

// "2025-03-01T09:30:00Z": whole seconds (the fraction dropped), UTC.
std::string internetDateTime(Date date);
// The same form with "Z" or a numeric offset (+01:00); nothing for any other text, a fraction
// of a second included.
std::optional<Date> parseInternetDateTime(const std::string& text);

// The rules an export writes: every rule that is not built in, in stored order.
std::vector<FirewallRule> exportedRules(const std::vector<FirewallRule>& rules);
// The file's text for these rules, exported at `exported`.
std::string encodeRulesFile(const std::vector<FirewallRule>& rules, Date exported);
std::string exportedMessage(std::size_t count);
std::string saveFailedMessage(const std::string& systemError);

// The outcome of reading a file: its rules, ready for the replace confirmation, or the message
// of the first check it failed.
struct RulesFileRefusal {
    std::string message;
};
using RulesFileReading = std::variant<std::vector<FirewallRule>, RulesFileRefusal>;

// The checks in order: JSON of the file's form, the marker, the version, every rule valid, no
// two rules with one id and none with the id of a built-in rule that the import keeps
// (`currentRules` are the policy's rules now).
RulesFileReading readRulesFile(const std::string& text,
                               const std::vector<FirewallRule>& currentRules);

}  // namespace velmora::screens
