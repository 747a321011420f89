#pragma once
// The user's own allow and block lists on the DNS screen: how a typed or looked-up name is
// cleaned and checked, how an entry is placed so that a name sits on one list only, removal,
// the rows of both lists, and the recent lookups with their quick actions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/design/Tone.hpp"
#include "filter/engine/UntilText.hpp"
#include "model/DNS.hpp"

namespace velmora::protection {

enum class ListKind { block, allow };
std::string_view rawValue(ListKind kind);  // "block", "allow"
std::optional<ListKind> listKind(std::string_view raw);

// Lower case, trimmed, without trailing dots, and with every "*." removed.
std::string cleanDomain(std::string_view text);
// A cleaned name that holds a "." and neither a space nor a "/".
bool looksLikeDomain(std::string_view cleaned);
inline constexpr std::string_view kNotADomain = "That doesn't look like a domain name.";

// Removes every entry of both lists whose cleaned domain equals the entry's, then appends the
// entry to the chosen list; the other entries keep their order.
void place(DNSSettings& dns, DomainEntry entry, ListKind kind);
// Removes every entry of that list only whose domain is `domain`.
void remove(DNSSettings& dns, const std::string& domain, ListKind kind);
// The allow-list entry, in force at `now`, that lets `name` or a name above it through.
std::optional<DomainEntry> allowEntryCovering(const DNSSettings& dns, std::string_view name,
                                              Date now);

struct OwnListRow {
    std::string domain;
    ListKind kind = ListKind::block;
    std::string until;  // "Until 14:05"; empty without an expiry
};
// Allow-list entries in list order, then block-list entries.
std::vector<OwnListRow> ownListRows(const DNSSettings& dns, const LocalCalendar& calendar);

// A typed name: the settings to apply, or nothing when it was refused.
std::optional<DNSSettings> addTyped(const DNSSettings& dns, std::string_view typed, ListKind kind,
                                    Date now);

// A name from the recent lookups put on a list: the settings to apply and the toast to show.
struct LookupPlacement {
    DNSSettings dns;
    std::string toast;
    Tone tone = Tone::secure;
};
// The name is cleaned as typed input is; when the block list gains a name that an allow entry
// above it still lets through, the toast says so instead of confirming the block.
LookupPlacement addFromLookup(const DNSSettings& dns, std::string_view name, ListKind kind,
                              std::optional<Date> expires, Date now);

// The recent lookups shown: newest first, narrowed to blocked ones and by the query (lower-cased,
// not trimmed, against the name as stored or the lower-cased app name), at most 150.
inline constexpr std::size_t kLookupRowLimit = 150;
std::vector<DNSEvent> visibleLookups(const std::vector<DNSEvent>& events, bool onlyBlocked,
                                     std::string_view query);

struct LookupRow {
    std::string id;
    std::string time;  // "HH:mm:ss"
    std::string name;
    std::string detail;  // "Firefox · A · Not on any list you use."
    std::string status;  // "Blocked", "Allowed"
    bool blocked = false;
};
LookupRow lookupRow(const DNSEvent& event);

// The context menu of a lookup row, in order.
enum class LookupAction { allow, allowForHour, block, copy };
struct LookupMenuItem {
    std::string title;
    LookupAction action;
};
std::vector<LookupMenuItem> lookupMenu(const DNSEvent& event);

std::string lookupsEmptyText(bool filteringWanted);

namespace listTexts {
inline constexpr std::string_view note =
    "A domain covers all its subdomains. Your allow list wins over every blocklist.";
inline constexpr std::string_view empty =
    "Nothing added yet. You can also add from the activity list.";
inline constexpr std::string_view lookupsNote =
    "Blocked lookups are kept in History (Blocked lookups). Allowed ones are shown here and "
    "forgotten.";
}  // namespace listTexts

}  // namespace velmora::protection
