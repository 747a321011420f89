/*
 * Converts between the model's structs and the database's columns purely by position, so the bind
 * order here, the insert statement's columns and the select lists of the header must change
 * together. Writing narrows values to what a column can hold, with byte counts capped and ports
 * clamped. Reading accepts whatever is stored: NULL or unknown text turns into a default or an
 * unset field, and no row is rejected. totalsRowOf gives the in-memory totals the same values that
 * bindEventRow writes, which keeps the two ways of totalling in step.
 */
#include "filter/stores/HistoryRows.hpp"

#include <cmath>
#include <limits>
#include <string_view>

namespace velmora {
namespace {

constexpr auto kMaxInt64 = std::numeric_limits<std::int64_t>::max();

// Integer columns are signed 64-bit. A plain cast would turn a count of 2^63 into a negative
// number, which storedBytes reads as 0; capped, it is stored as 2^63 - 1.
std::int64_t cappedBytes(std::uint64_t count) {
    return count > static_cast<std::uint64_t>(kMaxInt64) ? kMaxInt64
                                                         : static_cast<std::int64_t>(count);
}

// A negative value cast directly would wrap: -1 would read as 18446744073709551615 bytes.
std::uint64_t storedBytes(std::int64_t value) {
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

std::string textOrEmpty(const SQLiteStatement& row, int column) {
    return row.columnText(column).value_or(std::string());
}

// NULL and text that names no case of E both end in the fallback, so one odd row cannot fail a
// whole query.
template <class E>
E enumOr(const SQLiteStatement& row, int column, E fallback) {
    auto text = row.columnText(column);
    if (!text) return fallback;
    return fromString<E>(*text).value_or(fallback);
}

// Only the cases the history reads: any other text gives the fallback.
FlowDirection directionOf(const SQLiteStatement& row, int column) {
    return row.columnText(column) == "inbound" ? FlowDirection::inbound : FlowDirection::outbound;
}

// A NULL column gives an empty optional, which equals none of the literals and so falls through to
// the last return, as in the two functions below.
FlowProtocol protocolOf(const SQLiteStatement& row, int column) {
    auto text = row.columnText(column);
    if (text == "tcp") return FlowProtocol::tcp;
    if (text == "udp") return FlowProtocol::udp;
    return FlowProtocol::other;
}

RouteKind routeOf(const SQLiteStatement& row, int column) {
    auto text = row.columnText(column);
    if (text == "tunnel") return RouteKind::tunnel;
    if (text == "direct") return RouteKind::direct;
    return RouteKind::unknown;
}

// Anything but the two texts tested here reads as allowed, NULL included.
Verdict verdictOf(const SQLiteStatement& row, int column) {
    auto text = row.columnText(column);
    if (text == "blocked") return Verdict::blocked;
    if (text == "pending") return Verdict::pending;
    return Verdict::allowed;
}

// Length of a white-space character (not a line break) at `i`, or 0.
std::size_t spaceAt(std::string_view s, std::size_t i) {
    if (s[i] == ' ' || s[i] == '\t') return 1;
    // As UTF-8, the first of these takes two bytes and the others three; with the one-byte space
    // and tab, that gives the lengths 1, 2 and 3 that trimmedSearch tries. Near the end of s,
    // substr returns a shorter view, which simply compares unequal.
    static constexpr std::string_view kSpaces[] = {
        "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
        "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};
    for (auto space : kSpaces) {
        if (s.substr(i, space.size()) == space) return space.size();
    }
    return 0;
}

}  // namespace

std::uint64_t summedBytes(double total) {
    // Written as a negation so that NaN gives 0 too.
    if (!(total > 0)) return 0;
    // The literal rounds to 2^64 as a double. Sums from there on are caught here because
    // converting them to a 64-bit integer is undefined; the largest double below it, 2^64 - 2048,
    // still converts.
    if (total >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(total);
}

TotalsRow totalsRowOf(const ConnectionRecord& r, std::int64_t id) {
    TotalsRow row;
    row.id = id;
    row.ts = r.startedAt.secondsSince1970;
    row.appKey = r.appKey;
    row.appName = r.appName;
    row.direction = toString(r.direction);
    row.remoteAddress = r.remoteAddress;
    row.remoteHost = r.remoteHost;
    row.scope = toString(r.scope);
    row.verdict = toString(r.verdict);
    row.stage = r.stage;
    // The same cap as in bindEventRow: with the raw count, the totals from memory would differ
    // from those over the table.
    row.bytesIn = cappedBytes(r.bytesIn);
    row.bytesOut = cappedBytes(r.bytesOut);
    return row;
}

void bindEventRow(SQLiteStatement& insert, const ConnectionRecord& r, int first) {
    // Makes at + n the position of the n-th column. With first = 17, the second row of a two-row
    // insert fills positions 17 to 32.
    const int at = first - 1;
    insert.bindDouble(at + 1, r.startedAt.secondsSince1970);
    insert.bindTextInPlace(at + 2, std::string_view(r.appKey));
    insert.bindTextInPlace(at + 3, std::string_view(r.appName));
    insert.bindTextInPlace(at + 4, toString(r.direction));
    insert.bindTextInPlace(at + 5, toString(r.proto));
    insert.bindTextInPlace(at + 6, r.remoteAddress);
    insert.bindTextInPlace(at + 7, r.remoteHost);
    if (r.remotePort) {
        // The port is bound as a 32-bit integer, so a wider value is clamped to that range instead
        // of losing its upper bits. An absent port is stored as NULL, which readHistoryEvent
        // leaves unset.
        insert.bindInt(at + 8, static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                   *r.remotePort, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max())));
    } else {
        insert.bindNull(at + 8);
    }
    insert.bindTextInPlace(at + 9, toString(r.scope));
    insert.bindTextInPlace(at + 10, toString(r.route));
    insert.bindTextInPlace(at + 11, toString(r.verdict));
    insert.bindTextInPlace(at + 12, std::string_view(r.reason));
    insert.bindInt64(at + 13, cappedBytes(r.bytesIn));
    insert.bindInt64(at + 14, cappedBytes(r.bytesOut));
    // A connection not yet closed counts up to its last activity: started at 100 and last active
    // at 130, it is stored with a duration of 30.
    Date end = r.closedAt.value_or(r.lastActivity);
    insert.bindDouble(at + 15, std::max(0.0, end - r.startedAt));  // a clock set back gives 0
    insert.bindTextInPlace(at + 16, r.stage);
}

void bindDNSEventRow(SQLiteStatement& insert, const DNSEvent& e, int first) {
    const int at = first - 1;
    insert.bindDouble(at + 1, e.time.secondsSince1970);
    insert.bindTextInPlace(at + 2, e.appName);
    insert.bindTextInPlace(at + 3, std::string_view(e.name));
    insert.bindTextInPlace(at + 4, std::string_view(e.qtype));
    insert.bindInt(at + 5, e.blocked ? 1 : 0);
    insert.bindTextInPlace(at + 6, std::string_view(e.reason));
    insert.bindTextInPlace(at + 7, e.category);
}

// Columns count from 0 and follow kSelectEvents. The id comes first there, so column n is what
// bindEventRow binds at position n when first is 1.
HistoryEvent readHistoryEvent(const SQLiteStatement& row) {
    HistoryEvent e;
    e.id = row.columnInt64(0);
    e.time = Date{row.columnDouble(1)};
    e.appKey = textOrEmpty(row, 2);
    e.appName = textOrEmpty(row, 3);
    e.direction = directionOf(row, 4);
    e.proto = protocolOf(row, 5);
    e.remoteAddress = row.columnText(6);
    e.remoteHost = row.columnText(7);
    if (!row.columnIsNull(8)) e.remotePort = row.columnInt64(8);
    e.scope = enumOr(row, 9, NetScope::unknown);
    e.route = routeOf(row, 10);
    e.verdict = verdictOf(row, 11);
    e.reason = textOrEmpty(row, 12);
    e.bytesIn = storedBytes(row.columnInt64(13));
    e.bytesOut = storedBytes(row.columnInt64(14));
    e.duration = row.columnDouble(15);
    e.stage = row.columnText(16);
    return e;
}

AppTotal readAppTotal(const SQLiteStatement& row) {
    AppTotal t;
    t.appKey = textOrEmpty(row, 0);
    t.appName = textOrEmpty(row, 1);
    t.connections = row.columnInt64(2);
    t.destinations = row.columnInt64(3);
    // The sums arrive as floating-point totals, so above 2^53 they may be off by rounding.
    t.bytesIn = summedBytes(row.columnDouble(4));
    t.bytesOut = summedBytes(row.columnDouble(5));
    t.blocked = row.columnInt64(6);
    t.firstSeen = Date{row.columnDouble(7)};
    t.lastSeen = Date{row.columnDouble(8)};
    return t;
}

DestinationTotal readDestinationTotal(const SQLiteStatement& row) {
    DestinationTotal t;
    t.destination = row.columnText(0).value_or("Unknown");
    t.address = row.columnText(1);
    t.direction = directionOf(row, 2);
    t.connections = row.columnInt64(3);
    t.blocked = row.columnInt64(4);
    t.bytesIn = summedBytes(row.columnDouble(5));
    t.bytesOut = summedBytes(row.columnDouble(6));
    t.lastSeen = Date{row.columnDouble(7)};
    t.scope = enumOr(row, 8, NetScope::unknown);
    return t;
}

DNSEvent readDNSEvent(const SQLiteStatement& row) {
    DNSEvent e;  // a new random id for every row read
    e.time = Date{row.columnDouble(0)};
    e.appName = row.columnText(1);
    e.name = textOrEmpty(row, 2);
    e.qtype = textOrEmpty(row, 3);
    e.blocked = row.columnInt64(4) != 0;
    e.reason = textOrEmpty(row, 5);
    e.category = row.columnText(6);
    return e;
}

// Leading spaces go first, which also empties a text made of nothing else. At the end, a candidate
// of n bytes counts only if a space of exactly that length starts there. For "a", U+00A0 and a
// plain space, the plain space goes at n = 1; the lone last byte of U+00A0 then matches nothing,
// and n = 2 removes the character whole.
std::string trimmedSearch(const std::string& text) {
    std::string_view s = text;
    while (!s.empty()) {
        std::size_t n = spaceAt(s, 0);
        if (n == 0) break;
        s.remove_prefix(n);
    }
    // At the end, try each space's length backwards.
    for (bool trimmed = true; trimmed && !s.empty();) {
        trimmed = false;
        for (std::size_t n : {1, 2, 3}) {
            if (n <= s.size() && spaceAt(s, s.size() - n) == n) {
                s.remove_suffix(n);
                trimmed = true;
                break;
            }
        }
    }
    return std::string(s);
}

}  // namespace velmora
