#pragma once
// What the rules screen lists and how each row reads: the visible list (action filter, search,
// order of precedence), the detail line, the provenance label, the app bundle of a rule's
// program, and the screen's own texts (empty states, confirmations, the precedence panel).
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "filter/engine/UntilText.hpp"
#include "model/FirewallRule.hpp"
#include "model/NetworkProfile.hpp"
#include "model/ObservedState.hpp"

namespace velmora::screens {

// True when `a` is listed before `b`: temporary rules first, newest `modified` first (the order
// the engine tries them in); then the permanent rules by specificity, Block before Ask before
// Allow, newest `modified` first.
bool listedBefore(const FirewallRule& a, const FirewallRule& b);

// The rules shown for the action filter and the search text, in listing order. The search is
// a plain substring of the lower-cased summary or note, untrimmed; an empty query keeps all.
std::vector<FirewallRule> visibleRules(const std::vector<FirewallRule>& rules,
                                       const std::string& query,
                                       std::optional<RuleAction> actionFilter);

// "Until 14:05 · Only on Home, Work · note": the parts that apply, joined with " · "; empty
// when none does.
std::string ruleDetailLine(const FirewallRule& rule, const std::vector<NetworkProfile>& profiles,
                           const LocalCalendar& calendar);

// "Built-in", "You", "Imported", "From a prompt", "Policy".
std::string provenanceLabel(RuleProvenance provenance);

// The first prefix of the path whose last piece ends in ".app", or nothing.
std::optional<std::string> enclosingAppBundle(const std::string& executablePath);

// The icon is shown only for a rule with both a program path and an app key.
bool showsAppIcon(const FirewallRule& rule);

// The empty list's text: no rules at all, or none left by the filter and search.
std::string emptyRulesText(bool policyHasRules);

std::string resetTitle();
std::string resetMessage(std::size_t ruleCount);
std::string replaceTitle();
// Only the rules an import replaces are counted: built-in rules stay.
std::size_t replacedRuleCount(const std::vector<FirewallRule>& rules);
std::string replaceMessage(std::size_t replacedCount);
std::string replaceButton(std::size_t importedCount);

std::string precedenceToggleText(bool showPrecedence);
// The eleven lines of "How rules are applied", in order, and the footnote under them.
const std::vector<std::string>& precedenceLines();
std::string precedenceFootnote();

// The rule with `enabled` switched and nothing else changed (not even `modified`).
FirewallRule switchedRule(FirewallRule rule, bool enabled);

// The prefilled rule of a "new rule for this app" request: an outbound block rule for every
// destination, port and protocol; nothing when no app has the key.
std::optional<FirewallRule> newRuleForApp(
    const std::unordered_map<std::string, AppProfile>& apps, const std::string& appKey, Date now);

}  // namespace velmora::screens
