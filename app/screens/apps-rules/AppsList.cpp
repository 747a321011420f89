/*
 * Decides which recorded apps the list shows, in what order and with what texts, and which app the
 * detail pane opens. filteredApps lowers the query and gathers the keys that have rules once, then
 * tests each app with passes and found and sorts the copies that remain. detailAppKey takes that
 * result as its fallback when nothing is selected. Everything is computed from the state passed
 * in, and only appRowTexts asks the model, for the app-wide permissions.
 */
#include "app/screens/apps-rules/AppsList.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "app/design/Formatters.hpp"

namespace velmora {
namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is required: std::tolower is undefined for negative values other
    // than EOF, and bytes of non-ASCII text can be negative as char. Folding goes byte by byte, so
    // it does not handle multi-byte letters.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool passes(const AppProfile& app, AppFilter filter,
            const std::unordered_set<std::string>& ruleKeys) {
    switch (filter) {
        case AppFilter::all: return true;
        case AppFilter::review: return app.needsReview || app.identityChanged;
        case AppFilter::rules: return ruleKeys.contains(app.key());
        case AppFilter::blocked: return app.blocked > 0;
    }
    return true;
}

// Expects the query already lowered, since only the app's own texts are lowered here. The match is
// a plain substring: "fire" finds "Firefox".
bool found(const AppProfile& app, const std::string& query) {
    if (query.empty()) return true;
    if (lowered(app.identity.displayName).find(query) != std::string::npos) return true;
    const auto& signingID = app.identity.signingID;
    return signingID && lowered(*signingID).find(query) != std::string::npos;
}

}  // namespace

const std::array<AppFilterOption, 4>& appFilterOptions() {
    static const std::array<AppFilterOption, 4> options{{{AppFilter::all, "All"},
                                                         {AppFilter::review, "Review"},
                                                         {AppFilter::rules, "Rules"},
                                                         {AppFilter::blocked, "Blocked"}}};
    return options;
}

std::vector<AppProfile> filteredApps(const AppState& state, const std::string& query,
                                     AppFilter filter) {
    const std::string wanted = lowered(query);
    std::unordered_set<std::string> ruleKeys;
    for (const FirewallRule& rule : state.policy.rules) {
        // Rules for every app have no key and are skipped, so they do not make each app count as
        // having rules. Disabled rules do count.
        if (rule.appKey) ruleKeys.insert(*rule.appKey);
    }
    std::vector<AppProfile> out;
    for (const auto& [key, app] : state.apps) {
        if (passes(app, filter, ruleKeys) && found(app, wanted)) out.push_back(app);
    }
    std::stable_sort(out.begin(), out.end(), [](const AppProfile& a, const AppProfile& b) {
        // When exactly one of the two is changed, that one sorts first. A changed app last seen
        // yesterday therefore stands above an unreviewed one seen a minute ago; time decides only
        // between apps with equal flags.
        if (a.identityChanged != b.identityChanged) return a.identityChanged;
        if (a.needsReview != b.needsReview) return a.needsReview;
        return a.lastSeen > b.lastSeen;
    });
    return out;
}

std::string_view appsEmptyText(const AppState& state) {
    return state.apps.empty() ? "Apps appear here the first time they use the network."
                              : "No apps match.";
}

std::optional<std::string> detailAppKey(const AppState& state,
                                        const std::vector<AppProfile>& listed) {
    // A selection is kept even when the filter or search hides that app from the list; the first
    // listed app is used only when nothing is selected.
    std::optional<std::string> key = state.selectedApp;
    if (!key && !listed.empty()) key = listed.front().key();
    if (!key || !state.apps.contains(*key)) return std::nullopt;
    return key;
}

PermissionMark permissionMark(FlowDirection direction, std::optional<RuleAction> action) {
    PermissionMark out{"\u00b7", "textSecondary", "default"};
    // An empty optional equals none of the three actions, so the default mark set above remains.
    if (action == RuleAction::allow) out = {"\u2713", "secure", "Allow"};
    if (action == RuleAction::block) out = {"\u2715", "danger", "Block"};
    if (action == RuleAction::ask) out = {"?", "warning", "Ask"};
    // The direction goes in front last, whichever word was chosen: inbound with block gives
    // "Inbound: Block".
    out.spoken = std::string(direction == FlowDirection::inbound ? "Inbound" : "Outbound") +
                 ": " + out.spoken;
    return out;
}

AppRowTexts appRowTexts(const AppModel& model, const AppProfile& profile, Date now) {
    AppRowTexts out;
    out.name = profile.identity.displayName;
    // A changed app is badged as such even if it also awaits review, matching the sort order of
    // the list. With neither flag the badge stays empty.
    if (profile.identityChanged) {
        out.badge = "CHANGED";
        out.badgeColor = "warning";
    } else if (profile.needsReview) {
        out.badge = "NEW";
        out.badgeColor = "accent";
    }
    out.subtitle = profile.identity.isVendorSigned()
                       ? std::string("VelmoraVPN \u00b7 always allowed")
                       : "Last seen " + relativeTime(profile.lastSeen, now);
    out.outbound = permissionMark(FlowDirection::outbound,
                                  model.appRuleAction(profile.key(), FlowDirection::outbound));
    out.inbound = permissionMark(FlowDirection::inbound,
                                 model.appRuleAction(profile.key(), FlowDirection::inbound));
    return out;
}

}  // namespace velmora
