/*
 * Computes corrected settings, cleaned lists and reply texts from its arguments alone; it takes no
 * lock and keeps no state between calls. FirewallCore runs the settings correction and both
 * message builders while it holds its own lock, then stores the result in the policy. Bad list
 * entries and unknown ids are dropped silently rather than reported, so a caller that must tell
 * the user has to compare sizes.
 */
#include "filter/core/CommandFunctions.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

namespace velmora {

namespace {

constexpr std::array<std::string_view, 3> kKnownBlocklists{"ads_trackers", "malware_phishing",
                                                           "telemetry"};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The order matters: blanks go first so that outer dots and the "*." are at the ends when tested.
// " *.Ads.Example.COM. " becomes "ads.example.com". Only ASCII letters are lowered; other bytes
// pass unchanged.
std::string cleanedDomain(const std::string& domain) {
    std::string text;
    text.reserve(domain.size());
    for (char c : domain) {
        text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    text = text.substr(first, last - first);
    while (!text.empty() && text.back() == '.') text.pop_back();
    if (text.starts_with("*.")) text.erase(0, 2);
    return text;
}

}  // namespace

FirewallSettings correctedSettings(FirewallSettings sent, const FirewallSettings& current,
                                   Date now) {
    // Any other number becomes 7, so 14 and 0 both end as a week.
    if (sent.historyRetentionDays != 1 && sent.historyRetentionDays != 7 &&
        sent.historyRetentionDays != 30) {
        sent.historyRetentionDays = 7;
    }
    if (sent.lockdown) {
        // Only the change from off to on takes the new time, so sending settings again during
        // Lockdown does not restart it.
        if (!current.lockdown) sent.lockdownSince = now;
    } else {
        sent.lockdownSince = std::nullopt;
    }
    if (sent.askFallback == RuleAction::ask) sent.askFallback = RuleAction::allow;
    return sent;
}

std::vector<DomainEntry> normalizedDomainEntries(const std::vector<DomainEntry>& entries) {
    std::vector<DomainEntry> kept;
    std::unordered_set<std::string> seen;
    for (const auto& entry : entries) {
        std::string text = cleanedDomain(entry.domain);
        // The insert comes last, so only texts that pass the other tests are remembered. With
        // "Example.com" before "*.example.com.", the first entry stays and the second is dropped.
        if (text.find('.') == std::string::npos || text.find(' ') != std::string::npos ||
            text.find('/') != std::string::npos || !seen.insert(text).second) {
            continue;
        }
        DomainEntry cleaned = entry;
        cleaned.domain = std::move(text);
        kept.push_back(std::move(cleaned));
    }
    return kept;
}

std::vector<std::string> knownCategories(const std::vector<std::string>& categories) {
    std::vector<std::string> kept;
    for (const auto& id : categories) {
        if (std::find(kKnownBlocklists.begin(), kKnownBlocklists.end(), id) !=
            kKnownBlocklists.end()) {
            kept.push_back(id);
        }
    }
    return kept;
}

std::vector<NetworkProfile> withBuiltInProfiles(std::vector<NetworkProfile> profiles) {
    for (const auto& builtIn : NetworkProfile::builtIns()) {
        // Matching is by id alone, so a built-in profile the user has edited is left as it is.
        const bool present =
            std::any_of(profiles.begin(), profiles.end(),
                        [&](const NetworkProfile& p) { return p.id == builtIn.id; });
        if (!present) profiles.push_back(builtIn);
    }
    return profiles;
}

std::string newNetworkProfileFor(const std::string& requested,
                                 const std::vector<NetworkProfile>& profiles) {
    if (requested == "home") return "public";
    const bool listed = std::any_of(profiles.begin(), profiles.end(),
                                    [&](const NetworkProfile& p) { return p.id == requested; });
    return listed ? requested : "public";
}

bool isAppPermissionRule(const FirewallRule& rule, const std::string& appKey,
                         RuleDirection direction) {
    // The action and the enabled flag are not compared, so a blocking or switched-off rule matches
    // too; one with an expiry does not.
    return rule.appKey == appKey && rule.direction == direction &&
           rule.remote == RemoteMatch::any() && rule.port == PortMatch::any() &&
           rule.proto == RuleProtocol::any && !rule.expires;
}

std::string importMessage(std::size_t count) {
    return "Imported " + std::to_string(count) + " rule" + (count == 1 ? "" : "s") + ".";
}

std::string restoreMessage(std::size_t count) {
    // Zero takes the plural: "0 blocking rules are", but "1 blocking rule is".
    return "Connectivity restored. Kill switch, Lockdown and DNS filtering are off, and " +
           std::to_string(count) + " blocking rule" + (count == 1 ? " is" : "s are") +
           " turned off (not deleted).";
}

}  // namespace velmora
