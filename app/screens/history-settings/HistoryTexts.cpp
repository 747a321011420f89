/*
 * Builds the strings shown by the history lists, filters and dialogs from the values passed in.
 * The row functions each take one record and return a struct of finished texts, with flags where a
 * value needs emphasis, and put a fallback in place of a missing name or address. The current time
 * is an argument, so the same input can be formatted for any moment.
 */
#include "app/screens/history-settings/HistoryTexts.hpp"

#include <limits>

#include "app/design/Formatters.hpp"
#include "model/PlatformWording.hpp"

namespace velmora {

// The list is built on the first call and shared by later ones, so the reference stays valid while
// the program runs. The values are the same strings that rawValue and historyViewMode use, and
// have to change together with them.
const std::vector<HistoryChoice>& historyModeChoices() {
    static const std::vector<HistoryChoice> choices = {{"connections", "Connections"},
                                                       {"lookups", "Blocked lookups"}};
    return choices;
}

const std::vector<HistoryChoice>& historyWindowChoices() {
    static const std::vector<HistoryChoice> choices = {
        {"day", "24 hours"}, {"week", "7 days"}, {"month", "30 days"}};
    return choices;
}

const std::vector<HistoryChoice>& historyDirectionChoices() {
    static const std::vector<HistoryChoice> choices = {
        {"", "Both"}, {"outbound", "Outbound"}, {"inbound", "Inbound"}};
    return choices;
}

std::string historyRetentionText(std::int64_t days) {
    if (days == 1) return "24 hours";
    return std::to_string(days) + " days";
}

std::string historySubtitle(std::int64_t retentionDays) {
    return linuxWording("Kept on this Mac for " + historyRetentionText(retentionDays) +
                        ". Never uploaded.");
}

std::string historyCountText(std::size_t rows, bool loading, bool eventsForm) {
    // Tested first, so the row count of the previous load is not shown as if it belonged to the
    // new filter.
    if (loading) return "Loading\u2026";
    std::string text = formatCount(static_cast<std::int64_t>(rows));
    // The event and lookup queries stop at 1000 rows, so a full result may not be everything: 1000
    // shows as "1,000+", 999 without the plus. A change to those limits has to be matched here.
    if (rows > 999) text += "+";
    if (eventsForm) text += " events";
    return text;
}

namespace {
// Used by both empty lists, because without a connection an empty list means that nothing could be
// read, not that nothing was recorded.
const char* const kNotConnected =
    "History is read from the firewall extension, which isn't connected.";
}

std::string timelineEmptyText(bool connected) {
    return connected ? "Nothing recorded for this filter." : kNotConnected;
}

std::string lookupsEmptyText(bool connected) {
    return connected ? "No lookups blocked in this period." : kNotConnected;
}

TimelineRowTexts timelineRow(const HistoryEvent& e, Date now) {
    TimelineRowTexts row;
    row.time = formatTimestamp(e.time, now);
    std::string destination = "Unknown";
    // The host name is preferred and the address is second; an empty string counts as missing,
    // just like an unset one.
    if (e.remoteHost && !e.remoteHost->empty()) {
        destination = *e.remoteHost;
    } else if (e.remoteAddress && !e.remoteAddress->empty()) {
        destination = *e.remoteAddress;
    }
    const char* arrow = e.direction == FlowDirection::inbound ? "\u2190" : "\u2192";
    row.title = e.appName + " " + arrow + " " + destination;
    row.reason = e.reason;
    // Uses the address even when the title shows the host name, so a row can show both; a row with
    // a host name alone gets the dash.
    row.endpoint = e.remoteAddress && !e.remoteAddress->empty() ? *e.remoteAddress : "\u2014";
    if (e.remotePort) row.endpoint += ":" + std::to_string(*e.remotePort);
    row.titleInDanger = e.verdict == Verdict::blocked;
    return row;
}

// The overflow test subtracts from the maximum before anything is added, since an unsigned sum
// would wrap round and show a huge total as a tiny one.
TotalsRowTexts totalsRow(const AppTotal& t) {
    TotalsRowTexts row;
    row.connections = formatCount(t.connections);
    row.destinations = formatCount(t.destinations);
    row.blocked = formatCount(t.blocked);
    row.blockedIsZero = t.blocked == 0;
    // Two counts near the top of their range add up to no more than the largest.
    const std::uint64_t sum = t.bytesIn > std::numeric_limits<std::uint64_t>::max() - t.bytesOut
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : t.bytesIn + t.bytesOut;
    const VLNumberAndUnit bytes = formatBytes(sum);
    row.data = bytes.value + " " + bytes.unit;
    return row;
}

LookupRowTexts lookupRow(const DNSEvent& e, Date now) {
    LookupRowTexts row;
    row.time = formatTimestamp(e.time, now);
    row.name = e.name;
    // A lookup that carries no app name is listed under "System".
    row.detail = (e.appName ? *e.appName : std::string("System")) + " \u00B7 " + e.qtype +
                 " \u00B7 " + e.reason;
    row.reason = e.reason;
    return row;
}

std::string deleteHistoryTitle() {
    return "Delete all connection history?";
}

std::string deleteHistoryMessage() {
    return linuxWording(
        "This removes the timeline and per-app totals from this Mac. Your rules aren't "
        "affected.");
}

std::string deleteHistoryAction() {
    return "Delete history";
}

std::string exportedToast(std::size_t events, bool addressesHidden) {
    // The parentheses are needed because + binds tighter than the conditional. With 12 events and
    // hiding on, the text is "Exported 12 events, with addresses hidden."
    return "Exported " + std::to_string(events) + " events" +
           (addressesHidden ? ", with addresses hidden" : "") + ".";
}

std::string saveFailedToast(const std::string& errorText) {
    return "Couldn't save the file: " + errorText;
}

}  // namespace velmora
