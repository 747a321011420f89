/*
 * Derives the DNS screen's texts and switches from a snapshot of the app state, without changing
 * it. The status label goes through the stages filtering has to pass, from being wanted to
 * actually running, and names the first one not reached. Category rows join three sources by list
 * id: the fixed categories, the installed lists and the ids chosen in the policy. Wording that
 * mentions the Mac goes through linuxWording(); the other texts are returned as written.
 */
#include "app/screens/protection/DNSTexts.hpp"

#include "app/core/DNSCategory.hpp"
#include "app/core/DerivedViews.hpp"
#include "app/design/Formatters.hpp"
#include "model/PlatformWording.hpp"

namespace velmora::protection {

// The order of the tests matters, as each assumes that the earlier ones passed. With filtering
// wanted and the proxy enabled but not yet running, the result is "Starting…", whatever the
// profile says.
std::string dnsStatusLabel(const AppState& state) {
    if (!dnsFilteringWanted(state.policy)) return "Off";
    if (!state.dnsProxyEnabled) return linuxWording("Waiting for macOS approval");
    if (!state.dns.proxyRunning) return "Starting\u2026";
    const std::optional<NetworkProfile> profile = state.policy.profile(state.network.profileID);
    if (state.dns.filtering) {
        // The profile is named only if it is what turns filtering on. When the policy's own switch
        // is on as well, the label is plain "Filtering".
        if (profile && profile->dnsFiltering == true && !state.policy.dns.enabled) {
            return "On for the " + profile->name + " profile";
        }
        return "Filtering";
    }
    // Reached only when filtering is wanted and the proxy runs, yet nothing is filtered. A profile
    // that switches filtering off is named as the cause; otherwise the network is.
    if (profile && profile->dnsFiltering == false)
        return "Off on the " + profile->name + " profile";
    return "Off on this network";
}

// Follows actual filtering, not the switch, so "Off" and "Starting…" both get the warning tone.
Tone dnsStatusTone(const AppState& state) {
    return state.dns.filtering ? Tone::secure : Tone::warning;
}

bool dnsAskAgainShown(const AppState& state) {
    return state.policy.dns.enabled && !state.dnsProxyEnabled;
}

std::vector<DataRowText> dnsStatusRows(const AppState& state, const BlocklistState& lists,
                                       Date now) {
    // The dash stays when no upstream server is known. With several, only the first is shown.
    std::string server = "\u2014";
    if (!state.dns.upstream.empty()) {
        server = state.dns.upstream.front();
        if (state.vpn.state == VPNLinkState::connected) server += " \u00B7 VelmoraVPN";
    }
    const std::int64_t blocked = state.counters.dnsBlockedToday;
    return {
        {"DNS server", server, std::nullopt},
        {"Lookups today", formatCount(state.counters.dnsQueriesToday), std::nullopt},
        {"Blocked today", formatCount(blocked),
         blocked >= 1 ? std::optional<Tone>(Tone::secure) : std::nullopt},
        {"Lists updated", lists.lastCheck ? relativeTime(*lists.lastCheck, now) : "Not yet",
         std::nullopt},
    };
}

std::vector<CategoryRow> dnsCategoryRows(const AppState& state) {
    std::vector<CategoryRow> rows;
    for (DNSCategory category : kAllDNSCategories) {
        CategoryRow row;
        row.id = std::string(rawValue(category));
        row.title = std::string(displayName(category));
        row.subtitle = std::string(description(category));
        // Points into `state.dns.lists`, so nothing is copied, and stays null when the category's
        // list isn't installed.
        const DNSListInfo* installed = nullptr;
        for (const DNSListInfo& list : state.dns.lists) {
            if (list.id == row.id) {
                installed = &list;
                break;
            }
        }
        // Installed and empty are different things: a list with no entries still shows its count,
        // and only an absent one reads "Not downloaded yet."
        row.subtitle += installed ? " " + formatCount(installed->entries) + " domains."
                                  : " Not downloaded yet.";
        // Once set, the flag stays set, so an id that occurs twice does no harm.
        for (const std::string& id : state.policy.dns.categories) row.on = row.on || id == row.id;
        row.last = category == kAllDNSCategories.back();
        rows.push_back(std::move(row));
    }
    return rows;
}

// Works on its own copy. Removing first means that switching on twice leaves one entry, moved to
// the end: with "a" and "b" chosen, switching "a" on gives "b", "a".
DNSSettings withCategory(DNSSettings dns, const std::string& id, bool on) {
    std::erase(dns.categories, id);
    if (on) dns.categories.push_back(id);
    return dns;
}

std::string updateButtonLabel(const BlocklistState& lists) {
    return lists.updating ? "Updating\u2026" : "Update now";
}

// Off during an update, and also when filtering isn't wanted.
bool updateButtonEnabled(const AppState& state, const BlocklistState& lists) {
    return !lists.updating && dnsFilteringWanted(state.policy);
}

namespace dnsTexts {
std::string subtitle() {
    return linuxWording(
        "Stops ads, trackers and known malicious sites before your Mac connects, by refusing to "
        "look up their names.");
}
std::string statusTitle() {
    return linuxWording("Filter DNS on this Mac");
}
std::string proxyNote() {
    return "Queries still go to your normal DNS server, which is VelmoraVPN's when the VPN is "
           "connected. Only blocked names are answered here.";
}
std::string bypassTitle() {
    return "Stop apps getting round DNS filtering";
}
std::string bypassSubtitle() {
    return "Blocks private encrypted DNS (DNS over HTTPS to public resolvers, DNS over TLS) and "
           "plain DNS sent straight to outside servers, so apps fall back to the filtered system "
           "DNS. VelmoraVPN is never affected.";
}
std::string bannerTitle() {
    return "What DNS filtering can't see";
}
std::string bannerMessage() {
    return "Apps that connect straight to an IP address skip DNS entirely; use an app or address "
           "rule for those. Encrypted DNS built into an app is blocked only if it uses a "
           "well-known public resolver.";
}
}  // namespace dnsTexts

}  // namespace velmora::protection
