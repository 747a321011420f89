/*
 * Turns the totals recorded for one destination into the texts of a list row, and a menu choice on
 * that row into a firewall rule sent through the model. The chosen action goes to sendQuickRule,
 * which first asks offersQuickRule, then builds the toast and the rule from the same app and
 * destination and hands the rule to the model. The functions keep no state of their own; the
 * current time comes in from the caller or from the model.
 */
#include "app/screens/apps-rules/AppDestinations.hpp"

#include "app/core/ModelLabels.hpp"
#include "app/design/Formatters.hpp"

namespace velmora {
namespace {

inline constexpr std::string_view kUnknownHistoryDestination = "Unknown";

// "Ask", not "Ask about": the verb of the confirmation.
std::string_view verb(RuleAction action) {
    switch (action) {
        case RuleAction::allow: return "Allow";
        case RuleAction::block: return "Block";
        case RuleAction::ask: return "Ask";
    }
    return "Block";
}

}  // namespace

DestinationRowTexts destinationRowTexts(const DestinationTotal& d, Date now) {
    DestinationRowTexts out;
    out.destination = d.destination;
    out.subtitle = label(d.scope) + " \u00b7 " + std::to_string(d.connections) + " connection" +
                   (d.connections == 1 ? "" : "s") + " \u00b7 last " +
                   relativeTime(d.lastSeen, now);
    if (d.blocked >= 1) out.blocked = std::to_string(d.blocked) + " blocked";
    const VLNumberAndUnit traffic = formatBytes(d.bytesIn + d.bytesOut);
    out.traffic = traffic.value + " " + traffic.unit;
    out.menuLabel = "Rule for " + d.destination;
    return out;
}

// The placeholder name counts only together with a missing address: a destination called "Unknown"
// that has an address still gets a rule. An empty name is refused in either case.
bool offersQuickRule(const DestinationTotal& d) {
    return !(d.destination == kUnknownHistoryDestination && !d.address) && !d.destination.empty();
}

std::array<QuickRuleItem, 3> quickRuleItems(const DestinationTotal& d) {
    return {{{RuleAction::block, "Block " + d.destination},
             {RuleAction::allow, "Allow " + d.destination},
             {RuleAction::ask, "Ask about " + d.destination}}};
}

FirewallRule quickRule(const AppProfile& profile, const DestinationTotal& d, RuleAction action,
                       Date now) {
    const AppIdentity& id = profile.identity;
    RemoteMatch remote = d.address && *d.address == d.destination ? RemoteMatch::ip(d.destination)
                                                                  : RemoteMatch::host(d.destination);
    return destinationRule(id.key, id.displayName, id.path, d.direction, std::move(remote), action,
                           now);
}

std::string quickRuleToast(const AppProfile& profile, const DestinationTotal& d,
                           RuleAction action) {
    return std::string(verb(action)) + " " + profile.identity.displayName + " \u2192 " +
           d.destination;
}

bool sendQuickRule(AppModel& model, const AppProfile& profile, const DestinationTotal& d,
                   RuleAction action) {
    if (!offersQuickRule(d)) return false;
    // Built before the call and moved into the reply handler, which therefore needs neither the
    // profile nor the destination when it runs. The handler does hold the model by reference, so
    // the model must outlive the reply.
    std::string toast = quickRuleToast(profile, d, action);
    model.upsertRule(quickRule(profile, d, action, model.now()),
                     [&model, toast = std::move(toast)](const CommandResult& result) {
                         if (result.ok) model.showToast(toast, Tone::secure);
                     });
    // True means the rule was handed over, not that it was accepted; a reply that is not ok shows
    // no toast here.
    return true;
}

}  // namespace velmora
