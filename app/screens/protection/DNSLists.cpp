/*
 * Edits and searches plain DNS settings values and turns them into rows, menus and toasts; nothing
 * here keeps state or talks to the model. New names are cleaned first and then go through one
 * placing step, which clears the name from both lists before adding it to one. The functions that
 * add a name work on a copy and return it for the caller to apply, while placing and removing
 * change the settings they are given. Recent lookups are filtered as events and formatted one row
 * at a time.
 */
#include "app/screens/protection/DNSLists.hpp"

#include <algorithm>
#include <cctype>

#include "app/design/Formatters.hpp"
#include "filter/engine/HostNames.hpp"

namespace velmora::protection {

std::string_view rawValue(ListKind kind) {
    return kind == ListKind::block ? "block" : "allow";
}

// The match is exact and case-sensitive: "Block" or an empty text gives nothing.
std::optional<ListKind> listKind(std::string_view raw) {
    if (raw == "block") return ListKind::block;
    if (raw == "allow") return ListKind::allow;
    return std::nullopt;
}

std::string cleanDomain(std::string_view text) {
    std::string name = normalizeHost(text);
    // The search resumes at the same position, since erasing moves the rest of the text there.
    // "*.*.example.com" becomes "*.example.com", then "example.com".
    for (std::size_t at = name.find("*."); at != std::string::npos; at = name.find("*.", at)) {
        name.erase(at, 2);
    }
    return name;
}

// Expects text that cleanDomain has been through. "example.com" passes; "localhost" has no dot,
// "example.com/path" has a slash, and an empty text fails for want of a dot.
bool looksLikeDomain(std::string_view cleaned) {
    return cleaned.find('.') != std::string_view::npos &&
           cleaned.find(' ') == std::string_view::npos &&
           cleaned.find('/') == std::string_view::npos;
}

namespace {

// Returns a reference into `dns`, so the caller edits the settings themselves and not a copy.
std::vector<DomainEntry>& listOf(DNSSettings& dns, ListKind kind) {
    return kind == ListKind::block ? dns.blockList : dns.allowList;
}

}  // namespace

// Adding a name again therefore replaces its old entry, expiry included, and moves it to the end.
// With "*.example.com" on the allow list, placing "example.com" on the block list takes the allow
// entry away.
void place(DNSSettings& dns, DomainEntry entry, ListKind kind) {
    // The cleaned name is a separate string, so the comparison doesn't depend on `entry`, which is
    // moved from below.
    const std::string name = cleanDomain(entry.domain);
    const auto same = [&](const DomainEntry& e) { return cleanDomain(e.domain) == name; };
    std::erase_if(dns.blockList, same);
    std::erase_if(dns.allowList, same);
    listOf(dns, kind).push_back(std::move(entry));
}

// Compares the stored text without cleaning it, so pass the domain just as the entry or its row
// holds it.
void remove(DNSSettings& dns, const std::string& domain, ListKind kind) {
    std::erase_if(listOf(dns, kind), [&](const DomainEntry& e) { return e.domain == domain; });
}

std::optional<DomainEntry> allowEntryCovering(const DNSSettings& dns, std::string_view name,
                                              Date now) {
    for (const DomainEntry& entry : dns.allowList) {
        // An entry without an expiry is in force for good. One that expires exactly at `now` no
        // longer counts.
        const bool inForce = !entry.expires || *entry.expires > now;
        // The first match in list order wins, and it is returned as a copy that stays valid when
        // the list changes.
        if (inForce && hostMatchesDomain(name, entry.domain)) return entry;
    }
    return std::nullopt;
}

// Expiry is only turned into text here, not compared with the current time, so an entry past its
// expiry still gets a row.
std::vector<OwnListRow> ownListRows(const DNSSettings& dns, const LocalCalendar& calendar) {
    std::vector<OwnListRow> rows;
    const auto add = [&](const std::vector<DomainEntry>& list, ListKind kind) {
        for (const DomainEntry& entry : list) {
            rows.push_back({entry.domain, kind,
                            entry.expires ? "Until " + untilText(*entry.expires, calendar) : ""});
        }
    };
    add(dns.allowList, ListKind::allow);
    add(dns.blockList, ListKind::block);
    return rows;
}

// A typed entry has no expiry. The settings passed in stay as they are, whether the name is
// accepted or refused.
std::optional<DNSSettings> addTyped(const DNSSettings& dns, std::string_view typed, ListKind kind,
                                    Date now) {
    std::string name = cleanDomain(typed);
    if (!looksLikeDomain(name)) return std::nullopt;
    DNSSettings next = dns;
    place(next, DomainEntry{std::move(name), now, std::nullopt, ""}, kind);
    return next;
}

// There is no looksLikeDomain test here, so a looked-up name without a dot, such as "localhost",
// can be placed too.
LookupPlacement addFromLookup(const DNSSettings& dns, std::string_view name, ListKind kind,
                              std::optional<Date> expires, Date now) {
    std::string cleaned = cleanDomain(name);
    LookupPlacement out{dns, "", Tone::secure};
    place(out.dns, DomainEntry{cleaned, now, expires, ""}, kind);
    if (kind == ListKind::allow) {
        // The text says one hour for whatever expiry is given, so callers must pass one that is an
        // hour away.
        out.toast = "Allowed " + cleaned + (expires ? " for 1 hour" : "");
        return out;
    }
    // Runs after place(), which has already removed an allow entry of the same name, so a match
    // here is a different entry. Blocking "ads.example.com" while "example.com" is allowed gives
    // the warning.
    if (auto allowed = allowEntryCovering(out.dns, cleaned, now)) {
        out.toast = "Added " + cleaned + " to your block list, but " + allowed->domain +
                    " on your allow list still lets it through.";
        out.tone = Tone::warning;
        return out;
    }
    out.toast = "Blocked " + cleaned;
    return out;
}

std::vector<DNSEvent> visibleLookups(const std::vector<DNSEvent>& events, bool onlyBlocked,
                                     std::string_view query) {
    std::string q(query);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes of non-ASCII text can be.
    for (char& c : q) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::vector<DNSEvent> out;
    // Walks from the back, so the newest come first only if `events` is in order of time. The
    // limit counts rows kept, not events examined: older events are still searched until 150
    // match.
    for (auto it = events.rbegin(); it != events.rend() && out.size() < kLookupRowLimit; ++it) {
        if (onlyBlocked && !it->blocked) continue;
        const bool matches = q.empty() || it->name.find(q) != std::string::npos ||
                             (it->appName && lower(*it->appName).find(q) != std::string::npos);
        if (matches) out.push_back(*it);
    }
    return out;
}

LookupRow lookupRow(const DNSEvent& event) {
    LookupRow row;
    row.id = event.id.string();
    row.time = formatTimeOfDay(event.time);
    row.name = event.name;
    // A lookup with no app name is shown as "System", though a search for "system" doesn't match
    // it on that account.
    row.detail =
        event.appName.value_or("System") + " \u00B7 " + event.qtype + " \u00B7 " + event.reason;
    row.blocked = event.blocked;
    row.status = event.blocked ? "Blocked" : "Allowed";
    return row;
}

// Offers the opposite of what happened to this lookup, going by the event's own flag and not by
// the present lists.
std::vector<LookupMenuItem> lookupMenu(const DNSEvent& event) {
    std::vector<LookupMenuItem> items;
    if (event.blocked) {
        items.push_back({"Allow " + event.name, LookupAction::allow});
        items.push_back({"Allow " + event.name + " for 1 hour", LookupAction::allowForHour});
    } else {
        items.push_back({"Block " + event.name, LookupAction::block});
    }
    items.push_back({"Copy name", LookupAction::copy});
    return items;
}

std::string lookupsEmptyText(bool filteringWanted) {
    return filteringWanted ? "Nothing yet. Lookups appear here as apps make them."
                           : "Turn on DNS filtering to see lookups.";
}

}  // namespace velmora::protection
