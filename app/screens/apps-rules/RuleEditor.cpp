/*
 * Holds the logic of the rule editor: it splits a rule into the separate choices and texts of a
 * form and puts them back together. The constructor fills the form from the opened rule; buildRule
 * does the reverse, and message, summary and savedRule all go through it, so what is checked and
 * previewed comes from the same reading of the fields as what is saved. App and profile choices
 * are written straight into the form's rule, while destination, port and expiry stay apart until a
 * rule is built.
 */
#include "app/screens/apps-rules/RuleEditor.hpp"

#include <algorithm>
#include <charconv>
#include <set>

#include "filter/engine/RuleValidation.hpp"
#include "filter/engine/UnicodeText.hpp"
#include "model/PlatformWording.hpp"

namespace velmora::screens {
namespace {

// Spaces and tabs only: the editor does not normalise the text any further.
std::string trimSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of nothing but spaces and tabs becomes empty; without this return, npos would be passed
    // to substr as a start position and throw.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string withoutWildcards(std::string text) {
    // The search resumes where the erased text began, so repeated prefixes go too:
    // "*.*.example.com" becomes "example.com".
    for (auto at = text.find("*."); at != std::string::npos; at = text.find("*.", at))
        text.erase(at, 2);
    return text;
}

}  // namespace

std::string remoteKindTitle(RemoteKind kind) {
    switch (kind) {
        case RemoteKind::any:
            return "Any destination";
        case RemoteKind::host:
            return "Host name";
        case RemoteKind::domain:
            return "Domain and its subdomains";
        case RemoteKind::ip:
            return "IP address";
        case RemoteKind::cidr:
            return "Address range (CIDR)";
        case RemoteKind::local:
            return "Local network";
    }
    return "";
}

std::string remoteKindPlaceholder(RemoteKind kind) {
    switch (kind) {
        case RemoteKind::host:
            return "api.example.com";
        case RemoteKind::domain:
            return "example.com";
        case RemoteKind::ip:
            return "203.0.113.10";
        case RemoteKind::cidr:
            return "10.0.0.0/8";
        default:
            return "";
    }
}

// The two kinds excluded here are the ones buildRule makes without reading the text field.
bool remoteKindHasText(RemoteKind kind) {
    return kind != RemoteKind::any && kind != RemoteKind::local;
}

bool remoteKindShowsHostHint(RemoteKind kind) {
    return kind == RemoteKind::host || kind == RemoteKind::domain;
}

std::string hostHint() {
    return linuxWording(
        "Matches only when macOS reports the host name. Apps that connect to a bare IP address "
        "need an address rule.");
}

std::string portKindTitle(PortKind kind) {
    switch (kind) {
        case PortKind::any:
            return "Any";
        case PortKind::single:
            return "One";
        case PortKind::range:
            return "Range";
    }
    return "";
}

// Reads a signed decimal number and returns 0 for empty, malformed or overflowing text. It does no
// port range check: "70000" comes back as 70000 and "-5" as -5. Spaces are not trimmed, so " 443"
// gives 0.
std::int64_t readPort(const std::string& text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return 0;
    // Needed although from_chars stops at a non-digit by itself: this rejects mixed text such as
    // "80a" as a whole.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    // The magnitude is read as unsigned so that the most negative 64-bit value still fits.
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc{} || end != digits.data() + digits.size()) return 0;
    constexpr std::uint64_t kMax = std::uint64_t(INT64_MAX);
    // The negative side reaches one further than the positive: 9223372036854775808 is accepted
    // after a minus sign and gives 0 without one.
    if (magnitude > kMax + (negative ? 1 : 0)) return 0;
    // The lowest value is returned as a constant because its magnitude has no positive
    // std::int64_t counterpart to negate.
    if (negative) return magnitude == kMax + 1 ? INT64_MIN : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}

RuleEditorForm::RuleEditorForm(FirewallRule opened, Date now, const LocalCalendar& calendar)
    : rule(std::move(opened)) {
    // Reads the member `rule`, not `opened`, which has already been moved from. Each text-bearing
    // kind also fills remoteText; the others leave it as it was initialised.
    std::visit(
        [&](const auto& match) {
            using M = std::decay_t<decltype(match)>;
            if constexpr (std::is_same_v<M, RemoteMatch::Domain>) {
                remoteKind = RemoteKind::domain, remoteText = match.text;
            } else if constexpr (std::is_same_v<M, RemoteMatch::Host>) {
                remoteKind = RemoteKind::host, remoteText = match.text;
            } else if constexpr (std::is_same_v<M, RemoteMatch::IP>) {
                remoteKind = RemoteKind::ip, remoteText = match.text;
            } else if constexpr (std::is_same_v<M, RemoteMatch::CIDR>) {
                remoteKind = RemoteKind::cidr, remoteText = match.text;
            } else if constexpr (std::is_same_v<M, RemoteMatch::LocalNetwork>) {
                remoteKind = RemoteKind::local;
            } else {
                remoteKind = RemoteKind::any;
            }
        },
        rule.remote.value);
    // A range of 8000 to 8010 fills both port fields with "8000" and "8010", a single port fills
    // only the first, and a rule for any port matches neither branch and leaves the fields alone.
    if (auto* single = std::get_if<PortMatch::Single>(&rule.port.value)) {
        portKind = PortKind::single, portA = std::to_string(single->port);
    } else if (auto* range = std::get_if<PortMatch::Range>(&rule.port.value)) {
        portKind = PortKind::range, portA = std::to_string(range->first),
        portB = std::to_string(range->last);
    }
    expiryChoices_ = {RuleExpiry::never, RuleExpiry::five, RuleExpiry::hour, RuleExpiry::day};
    if (rule.expires) {
        const double ahead = *rule.expires - now;
        // An end still ahead is kept exactly and offered as the first choice, already selected. An
        // end equal to or before `now` cannot be kept, so the five-minute choice is selected
        // instead and "keep" is not offered.
        if (ahead > 0) {
            // Saving the rule unchanged must not move its end.
            openedEnd_ = rule.expires;
            openedEndText_ = untilText(*rule.expires, calendar);
            expiryChoices_.insert(expiryChoices_.begin(), RuleExpiry::keep);
            expiry = RuleExpiry::keep;
        } else {
            expiry = RuleExpiry::five;
        }
    }
}

std::string RuleEditorForm::expiryTitle(RuleExpiry choice) const {
    switch (choice) {
        case RuleExpiry::keep:
            return "Keep current end (until " + openedEndText_ + ")";
        case RuleExpiry::never:
            return "Never";
        case RuleExpiry::five:
            return "5 min";
        case RuleExpiry::hour:
            return "1 hour";
        case RuleExpiry::day:
            return "24 hours";
    }
    return "";
}

FirewallRule RuleEditorForm::buildRule(Date now) const {
    // Starts from a copy so that whatever the form does not edit separately, such as the id,
    // survives; only destination, port and expiry are replaced below.
    FirewallRule built = rule;
    const std::string text = trimSpacesAndTabs(remoteText);
    switch (remoteKind) {
        case RemoteKind::any:
            built.remote = RemoteMatch::any();
            break;
        case RemoteKind::local:
            built.remote = RemoteMatch::localNetwork();
            break;
        case RemoteKind::host:
            built.remote = RemoteMatch::host(text);
            break;
        case RemoteKind::domain:
            // Only the domain kind drops "*." prefixes; a host is passed on as typed, apart from
            // the trimming.
            built.remote = RemoteMatch::domain(withoutWildcards(text));
            break;
        case RemoteKind::ip:
            built.remote = RemoteMatch::ip(text);
            break;
        case RemoteKind::cidr:
            built.remote = RemoteMatch::cidr(text);
            break;
    }
    switch (portKind) {
        case PortKind::any:
            built.port = PortMatch::any();
            break;
        case PortKind::single:
            // Unreadable text arrives here as port 0. The value is not corrected; message passes
            // the built rule to validate.
            built.port = PortMatch::single(readPort(portA));
            break;
        case PortKind::range:
            built.port = PortMatch::range(readPort(portA), readPort(portB));
            break;
    }
    switch (expiry) {
        case RuleExpiry::keep:
            // Uses the stored end instead of recomputing it, so the rule does not drift however
            // long the editor stays open.
            built.expires = openedEnd_;
            break;
        case RuleExpiry::never:
            built.expires.reset();
            break;
        case RuleExpiry::five:
            // Counted in seconds from the `now` of this call, not from when the form was opened: a
            // rule saved ten minutes after opening still gets its full five minutes.
            built.expires = now + 300;
            break;
        case RuleExpiry::hour:
            built.expires = now + 3600;
            break;
        case RuleExpiry::day:
            built.expires = now + 86400;
            break;
    }
    return built;
}

std::optional<std::string> RuleEditorForm::message(Date now) const {
    return validate(buildRule(now));
}

std::string RuleEditorForm::summary(Date now) const {
    return buildRule(now).summary();
}

FirewallRule RuleEditorForm::savedRule(Date now) const {
    FirewallRule saved = buildRule(now);
    // A built-in rule that has gone through the editor is saved as the user's own; other
    // provenances stay as they are.
    if (saved.provenance == RuleProvenance::builtIn) saved.provenance = RuleProvenance::user;
    saved.modified = now;
    return saved;
}

std::string RuleEditorForm::title(const std::vector<FirewallRule>& policyRules) const {
    // The wording depends on whether the policy already holds this id, so a prefilled rule that
    // was never stored is still titled "New rule".
    const bool known = std::any_of(policyRules.begin(), policyRules.end(),
                                   [&](const FirewallRule& r) { return r.id == rule.id; });
    return known ? "Edit rule" : "New rule";
}

std::string RuleEditorForm::portRowTitle() const {
    return rule.direction == RuleDirection::inbound ? linuxWording("Port on this Mac") : "Port";
}

std::string RuleEditorForm::scopeLine() const {
    return rule.profileIDs ? "Applies only on networks using these profiles."
                           : "Applies on every network. Tick profiles to limit it.";
}

std::vector<AppChoice> RuleEditorForm::appChoices(
    const std::unordered_map<std::string, AppProfile>& apps) const {
    // Pointers into the caller's map, which avoids copying identities for the sort; they are used
    // only within this call, while the map is unchanged.
    std::vector<const AppIdentity*> known;
    for (const auto& [key, profile] : apps)
        if (!profile.identity.isVendorSigned()) known.push_back(&profile.identity);
    // An unordered map has no dependable order, so the list must be sorted to look the same each
    // time. Names compare without regard to case, and the key settles equal names, so two apps
    // called "Helper" keep a fixed order.
    std::sort(known.begin(), known.end(), [](const AppIdentity* a, const AppIdentity* b) {
        const auto left = lowercasedUTF8(a->displayName), right = lowercasedUTF8(b->displayName);
        return left != right ? left < right : a->key < b->key;
    });
    std::vector<AppChoice> choices{{std::nullopt, "Any app"}};
    for (const AppIdentity* identity : known) choices.push_back({identity->key, identity->displayName});
    // Keeps the rule's current app selectable when it is not among the listed apps, for instance
    // because it is no longer recorded. It goes at the end, named by the stored name or, failing
    // that, by its key.
    if (rule.appKey && std::none_of(choices.begin(), choices.end(),
                                    [&](const AppChoice& c) { return c.key == rule.appKey; }))
        choices.push_back({rule.appKey, rule.appName.value_or(*rule.appKey)});
    return choices;
}

void RuleEditorForm::pickApp(const std::optional<std::string>& key,
                             const std::unordered_map<std::string, AppProfile>& apps) {
    rule.appKey = key;
    auto found = key ? apps.find(*key) : apps.end();
    if (found == apps.end()) {
        // Choosing "Any app" must also clear these, or the rule would still carry the name, path
        // and hash of the app chosen before.
        rule.appName.reset(), rule.appPath.reset(), rule.appCDHash.reset();
        return;
    }
    rule.appName = found->second.identity.displayName;
    rule.appPath = found->second.identity.path;
    rule.appCDHash = found->second.identity.cdHash;
}

// Takes the identity directly, with no lookup among recorded apps, so it also serves an app that
// has not used the network yet. All four fields are replaced together so they describe the same
// app.
void RuleEditorForm::setApp(const AppIdentity& identity) {
    rule.appKey = identity.key;
    rule.appName = identity.displayName;
    rule.appPath = identity.path;
    rule.appCDHash = identity.cdHash;
}

bool RuleEditorForm::profileTicked(const std::string& profileID) const {
    // Without a profile list the rule applies on every network, so no profile is shown as ticked.
    return rule.profileIDs &&
           std::find(rule.profileIDs->begin(), rule.profileIDs->end(), profileID) !=
               rule.profileIDs->end();
}

void RuleEditorForm::setProfileTicked(const std::string& profileID, bool ticked,
                                      const std::vector<NetworkProfile>& profiles) {
    // A set makes ticking an already ticked profile harmless, and unticking one that is absent
    // does nothing.
    std::set<std::string> ids;
    if (rule.profileIDs) ids.insert(rule.profileIDs->begin(), rule.profileIDs->end());
    if (ticked)
        ids.insert(profileID);
    else
        ids.erase(profileID);
    // Unticking the last profile removes the list altogether, which turns the rule back into one
    // for every network.
    if (ids.empty()) {
        rule.profileIDs.reset();
        return;
    }
    std::vector<std::string> ordered;
    // The ids are written in the order of `profiles`, not of the clicks: with home, work and cafe,
    // ticking work and then home stores home, work.
    for (const auto& profile : profiles)
        if (ids.count(profile.id)) ordered.push_back(profile.id);
    rule.profileIDs = std::move(ordered);
}

ChosenAppOutcome chooseApp(RuleEditorForm& form, const std::optional<AppIdentity>& identity) {
    if (!identity) return {false, "Couldn't read that app's signature.", true};
    // Checked before the form is touched, so a refusal leaves the app chosen earlier in place.
    // appChoices leaves out the same vendor-signed apps.
    if (identity->isVendorSigned())
        return {false, "VelmoraVPN is always allowed and doesn't need rules.", false};
    form.setApp(*identity);
    return {true, "", false};
}

}  // namespace velmora::screens
