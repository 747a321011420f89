#pragma once
// The app detail's card of this app's rules: which rules it lists and in which order (the
// engine's order for permanent rules: most specific, then block before ask before allow, then
// the latest change), what each row says, and the hand-off of "Add rule…" to the rules screen.

#include <optional>
#include <string>
#include <vector>

#include "app/core/AppModel.hpp"

namespace velmora {

// Rules naming this app key, sorted stably; rules for every app are not listed.
std::vector<FirewallRule> rulesForApp(const Policy& policy, const std::string& appKey);

struct AppRuleRowTexts {
    std::string summary;
    std::string summaryColor;           // "textPrimary", or "textMuted" while switched off
    std::optional<std::string> until;   // "Until 14:30" for a temporary rule
};
AppRuleRowTexts appRuleRowTexts(const FirewallRule& rule, const LocalCalendar& calendar);

// "No rules yet. Firefox follows the default for new apps."
std::string noAppRulesText(const AppIdentity& identity);

// Switches to the rules section, then leaves the request to open the editor on a new rule for
// this app, which the rules screen takes when it comes up.
void addRuleForApp(AppModel& model, const std::string& appKey);

}  // namespace velmora
