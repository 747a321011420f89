/*
 * Picks the rules that name one app, orders them and words their rows, and passes a request for a
 * new rule on to the model. The list holds copies, so later policy changes show only after another
 * call.
 */
#include "app/screens/apps-rules/AppRulesCard.hpp"

#include <algorithm>

#include "app/core/ModelLabels.hpp"

namespace velmora {

std::vector<FirewallRule> rulesForApp(const Policy& policy, const std::string& appKey) {
    std::vector<FirewallRule> out;
    for (const FirewallRule& rule : policy.rules) {
        // A rule without an app key never equals a given key, which is what leaves out the rules
        // for every app.
        if (rule.appKey == appKey) out.push_back(rule);
    }
    std::stable_sort(out.begin(), out.end(), [](const FirewallRule& a, const FirewallRule& b) {
        if (a.specificity() != b.specificity()) return a.specificity() > b.specificity();
        if (sortRank(a.action) != sortRank(b.action)) return sortRank(a.action) > sortRank(b.action);
        // Reached only when specificity and action rank are equal; the newer change goes first,
        // and rules equal here too keep their policy order.
        return a.modified > b.modified;
    });
    return out;
}

AppRuleRowTexts appRuleRowTexts(const FirewallRule& rule, const LocalCalendar& calendar) {
    AppRuleRowTexts out;
    out.summary = rule.summary();
    out.summaryColor = rule.enabled ? "textPrimary" : "textMuted";
    if (rule.expires) out.until = "Until " + untilText(*rule.expires, calendar);
    return out;
}

std::string noAppRulesText(const AppIdentity& identity) {
    return "No rules yet. " + identity.displayName + " follows the default for new apps.";
}

void addRuleForApp(AppModel& model, const std::string& appKey) {
    model.setSection(AppSection::rules);
    model.requestNewRule(appKey);
}

}  // namespace velmora
