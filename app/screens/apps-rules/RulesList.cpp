/*
 * Chooses which rules the screen lists and in what order, and words the rows, confirmations and
 * explanations around them. visibleRules filters copies of the rules and sorts them with
 * listedBefore; the detail line, provenance label and bundle lookup then each work from a single
 * rule or value. Nothing here alters the caller's policy: functions that produce a rule return a
 * new one. The only thing kept between calls is the list of precedence texts, built on first use.
 */
#include "app/screens/apps-rules/RulesList.hpp"

#include <algorithm>

#include "app/core/ModelLabels.hpp"
#include "filter/engine/UnicodeText.hpp"
#include "model/PlatformWording.hpp"

namespace velmora::screens {

// Gives false both ways for rules that tie on every key, as the sort requires. Specificity and
// action are skipped for temporary rules: a temporary Allow modified at 200 precedes a temporary
// Block modified at 100. Between permanent rules of equal specificity, Block goes first whatever
// their times.
bool listedBefore(const FirewallRule& a, const FirewallRule& b) {
    if (a.isTemporary() != b.isTemporary()) return a.isTemporary();
    if (!a.isTemporary()) {
        if (a.specificity() != b.specificity()) return a.specificity() > b.specificity();
        if (sortRank(a.action) != sortRank(b.action))
            return sortRank(a.action) > sortRank(b.action);
    }
    return a.modified > b.modified;
}

std::vector<FirewallRule> visibleRules(const std::vector<FirewallRule>& rules,
                                       const std::string& query,
                                       std::optional<RuleAction> actionFilter) {
    // The query is lower-cased once, and the summary and note the same way per rule, so the match
    // ignores case.
    const std::string needle = lowercasedUTF8(query);
    std::vector<FirewallRule> shown;
    for (const auto& rule : rules) {
        if (actionFilter && rule.action != *actionFilter) continue;
        // A rule is dropped only when neither text holds the needle; a hit in the note alone is
        // enough.
        if (!needle.empty() &&
            lowercasedUTF8(rule.summary()).find(needle) == std::string::npos &&
            lowercasedUTF8(rule.note).find(needle) == std::string::npos)
            continue;
        shown.push_back(rule);
    }
    // Stable, so rules that tie on every key keep their stored order.
    std::stable_sort(shown.begin(), shown.end(), listedBefore);
    return shown;
}

std::string ruleDetailLine(const FirewallRule& rule, const std::vector<NetworkProfile>& profiles,
                           const LocalCalendar& calendar) {
    std::vector<std::string> parts;
    // The end is shown whenever the rule has one. No current time is passed in, so an end already
    // past reads the same way.
    if (rule.expires) parts.push_back("Until " + untilText(*rule.expires, calendar));
    // An absent list and an empty one both add nothing to the line.
    if (rule.profileIDs && !rule.profileIDs->empty()) {
        std::string names;
        for (const auto& id : *rule.profileIDs) {
            auto found = std::find_if(profiles.begin(), profiles.end(),
                                      [&](const NetworkProfile& p) { return p.id == id; });
            if (!names.empty()) names += ", ";
            // A profile id with no match in `profiles` is shown as the raw id, so the restriction
            // stays visible in the row.
            names += found != profiles.end() ? found->name : id;
        }
        parts.push_back("Only on " + names);
    }
    if (!rule.note.empty()) parts.push_back(rule.note);
    std::string line;
    for (const auto& part : parts) {
        // The separator goes in only once the line has text, so a lone part stands without one and
        // no parts give an empty line.
        if (!line.empty()) line += " \u00B7 ";
        line += part;
    }
    return line;
}

std::string provenanceLabel(RuleProvenance provenance) {
    // There is no default case, so compilers that check enum switches can point out a new
    // provenance without a label. The return after it covers values outside the enum.
    switch (provenance) {
        case RuleProvenance::builtIn:
            return "Built-in";
        case RuleProvenance::user:
            return "You";
        case RuleProvenance::imported:
            return "Imported";
        case RuleProvenance::prompt:
            return "From a prompt";
        case RuleProvenance::policy:
            return "Policy";
    }
    return "";
}

// Rebuilds the path piece by piece and stops at the first match, so the outermost bundle wins:
// "/Applications/Foo.app/Contents/Helper.app/x" gives "/Applications/Foo.app". The comparison is
// case-sensitive, and only whole pieces count, so "Foo.app.bak" doesn't match.
std::optional<std::string> enclosingAppBundle(const std::string& executablePath) {
    std::string prefix;
    std::size_t start = 0;
    while (start <= executablePath.size()) {
        std::size_t end = executablePath.find('/', start);
        if (end == std::string::npos) end = executablePath.size();
        const std::string piece = executablePath.substr(start, end - start);
        // After the last piece, `end` equals the size, so `start` becomes size + 1 and the loop
        // ends.
        start = end + 1;
        // Empty pieces come from the leading slash, doubled slashes and a trailing one. Skipping
        // them makes "/A//B.app" come out as "/A/B.app".
        if (piece.empty()) continue;
        prefix += "/" + piece;
        if (piece.size() >= 4 && piece.compare(piece.size() - 4, 4, ".app") == 0) return prefix;
    }
    return std::nullopt;
}

bool showsAppIcon(const FirewallRule& rule) {
    return rule.appPath.has_value() && rule.appKey.has_value();
}

std::string emptyRulesText(bool policyHasRules) {
    return policyHasRules ? "No rules match."
                          : "No rules yet. Apps follow your New apps setting. Add a rule, or "
                            "answer a prompt with Always.";
}

std::string resetTitle() {
    return "Reset everything to defaults?";
}

std::string resetMessage(std::size_t ruleCount) {
    return "All " + std::to_string(ruleCount) +
           " rules are deleted and settings go back to their defaults. Export your rules first "
           "if you might want them back.";
}

std::string replaceTitle() {
    return "Replace your rules?";
}

// Uses the same test as exportedRules and the import's id check. The three must agree, or the
// confirmation would announce a different number from the rules actually replaced.
std::size_t replacedRuleCount(const std::vector<FirewallRule>& rules) {
    return static_cast<std::size_t>(std::count_if(rules.begin(), rules.end(), [](const auto& r) {
        return r.provenance != RuleProvenance::builtIn;
    }));
}

std::string replaceMessage(std::size_t replacedCount) {
    return "Your " + std::to_string(replacedCount) +
           " current rules will be replaced. Settings aren't changed.";
}

std::string replaceButton(std::size_t importedCount) {
    return "Replace with " + std::to_string(importedCount) + " imported rules";
}

std::string precedenceToggleText(bool showPrecedence) {
    return showPrecedence ? "Hide how rules are applied" : "How rules are applied";
}

// The position of a line carries meaning, since the panel presents them as the order in which
// decisions are taken; a change in precedence needs a change here too. The returned reference
// stays valid for the life of the program.
const std::vector<std::string>& precedenceLines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> texts = {
            "Always allowed: traffic that stays on this Mac, VelmoraVPN (verified signature) and "
            "the Apple services it needs to connect: DNS, network setup, time and macOS VPN "
            "agents.",
            "Lockdown: everything else is blocked.",
            "Kill switch: while VelmoraVPN isn't connected, only local traffic and Wi-Fi sign-in "
            "get through, if you allow them.",
            "Network profile: Public blocks incoming connections and local devices; Work lets in "
            "only devices on this network.",
            "DNS workarounds (with DNS filtering on): private encrypted DNS and DNS sent straight "
            "to outside servers are blocked.",
            "App rules paused: everything else is allowed until the pause ends.",
            "An app that changed since its rules were made: its Block rules still block; "
            "otherwise you're asked again.",
            "Temporary rules, newest first.",
            "Your rules, most specific first. On a tie, Block beats Ask, and Ask beats Allow.",
            "Apple software, if Trust Apple software is on.",
            "New apps: Allow and tell me, Ask me, or Block, from Settings.",
        };
        // The wording is converted once, while the list is first built, so later calls return the
        // finished texts.
        for (auto& text : texts) text = linuxWording(text);
        return texts;
    }();
    return lines;
}

std::string precedenceFootnote() {
    return linuxWording(
        "Host-name rules only match when macOS reports the name. Apps that connect straight to "
        "an IP address are matched by address rules.");
}

// Works on its own copy. Because `modified` stays as it was, switching a rule off and on doesn't
// lift it above others that tie on the earlier keys.
FirewallRule switchedRule(FirewallRule rule, bool enabled) {
    rule.enabled = enabled;
    return rule;
}

// Starts from blankRule and fills in only the app's identity, leaving the other fields as
// blankRule set them. The rule is merely returned, so adding it to a policy is up to the caller.
std::optional<FirewallRule> newRuleForApp(
    const std::unordered_map<std::string, AppProfile>& apps, const std::string& appKey,
    Date now) {
    auto found = apps.find(appKey);
    // An unknown key gives nothing rather than a rule without an app.
    if (found == apps.end()) return std::nullopt;
    FirewallRule rule = blankRule(now);
    const AppIdentity& identity = found->second.identity;
    rule.appKey = appKey;
    rule.appName = identity.displayName;
    rule.appPath = identity.path;
    rule.appCDHash = identity.cdHash;
    return rule;
}

}  // namespace velmora::screens
