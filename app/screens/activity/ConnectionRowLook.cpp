/*
 * Turns connection records into the texts and flags of a list: one look for a single row, one for
 * the header of an app's group. Group headers are made in two steps, summarizeGroup() counting
 * over the records and appGroupHeaderLook() wording the counts, so a caller can keep a summary and
 * reuse it when the group expands or collapses. The functions hold no state and read the records
 * without changing them.
 */
#include "app/screens/activity/ConnectionRowLook.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/core/ModelLabels.hpp"
#include "app/design/Formatters.hpp"
#include "model/PlatformWording.hpp"

namespace velmora {
namespace {

std::string bytesText(std::uint64_t bytes) {
    const VLNumberAndUnit amount = formatBytes(bytes);
    return amount.value + " " + amount.unit;
}

std::string_view resultWord(Verdict verdict) {
    switch (verdict) {
        case Verdict::allowed: return "Allowed";
        case Verdict::blocked: return "Blocked";
        case Verdict::pending: return "Waiting for you";
    }
    return "Waiting for you";
}

// The header's destination rule: the host, else the address, else "Unknown destination".
std::string_view destinationKey(const ConnectionRecord& record) {
    // An empty host counts as missing and falls through to the address. The returned view points
    // into the record, so it is valid just as long as the record stays unchanged.
    if (record.remoteHost && !record.remoteHost->empty()) return *record.remoteHost;
    if (record.remoteAddress && !record.remoteAddress->empty()) return *record.remoteAddress;
    return kUnknownDestination;
}

}  // namespace

std::string bytesPairText(std::uint64_t bytesIn, std::uint64_t bytesOut) {
    return bytesText(bytesIn) + " \u00B7 " + bytesText(bytesOut);
}

ConnectionRowLook connectionRowLook(const ConnectionRecord& record, bool indent) {
    ConnectionRowLook look;
    look.destination = displayDestination(record);
    look.destinationDanger = record.verdict == Verdict::blocked;
    look.showsSeenAs = record.hostIsInferred;
    look.endpointLine = endpointLabel(record) + " \u00B7 " + std::string(label(record.proto));
    look.dataText = record.verdict == Verdict::blocked
                        ? std::string("\u2014")
                        : bytesPairText(record.bytesIn, record.bytesOut);
    // Both conditions must hold for the fade: a closed, allowed row drops to 0.7, while a closed
    // but blocked one stays at 1.0.
    look.opacity = record.closedAt && record.verdict == Verdict::allowed ? 0.7 : 1.0;
    look.showsIcon = !indent;
    look.nameSecondary = indent;
    look.accessibilityLabel =
        std::string(record.direction == FlowDirection::inbound ? "Inbound" : "Outbound") + ", " +
        record.appName + ", " + look.destination + ", " + std::string(resultWord(record.verdict));
    return look;
}

std::string seenAsTooltip() {
    return linuxWording(
        "macOS didn't report a host name for this connection. This name was seen for the same "
        "address earlier.");
}

RowBackground rowBackground(bool selected, bool hover) {
    // Selection wins, so a selected row under the pointer keeps the selected background.
    if (selected) return RowBackground::selected;
    if (hover) return RowBackground::hover;
    return RowBackground::clear;
}

AppGroupSummary summarizeGroup(std::span<const ConnectionRecord* const> records) {
    AppGroupSummary summary;
    // Returning here keeps front() from being called on an empty span, which is undefined; the
    // summary keeps its initial values.
    if (records.empty()) return summary;
    summary.firstRecord = records.front()->id;
    summary.count = records.size();
    // Most groups are small: their distinct destinations are found by comparing with the
    // earlier records; a large group counts them in a hash set.
    const bool small = records.size() <= 16;
    // Holds views rather than copies, so the records must stay unchanged during the loop. It
    // remains empty for groups of 16 or fewer.
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ConnectionRecord& record = *records[i];
        if (record.direction == FlowDirection::outbound) ++summary.outbound;
        if (record.verdict == Verdict::blocked) ++summary.blocked;
        summary.bytesIn += record.bytesIn;
        summary.bytesOut += record.bytesOut;
        const std::string_view key = destinationKey(record);
        if (!small) {
            summary.destinations += seen.insert(key).second ? 1 : 0;
            continue;
        }
        bool fresh = true;
        // Stops at the first earlier match. With hosts a, b, a the third record meets a at j = 0,
        // so fresh turns false and the total stays 2.
        for (std::size_t j = 0; j < i && fresh; ++j) fresh = destinationKey(*records[j]) != key;
        summary.destinations += fresh ? 1 : 0;
    }
    return summary;
}

// The summary carries counts but no name, so the caller passes the group's first record for the
// app's name and paths.
AppGroupHeaderLook appGroupHeaderLook(const AppGroupSummary& summary,
                                      const ConnectionRecord& first, bool expanded) {
    AppGroupHeaderLook look;
    look.appName = first.appName;
    look.appPath = first.appPath;
    look.bundlePath = first.bundlePath.value_or("");
    look.outboundCount = summary.outbound;
    // Inbound isn't counted separately: 5 records with 3 outbound give 2 inbound.
    look.inboundCount = summary.count - summary.outbound;
    look.blockedCount = summary.blocked;
    look.destinationsText = std::to_string(summary.destinations) +
                            (summary.destinations == 1 ? " destination" : " destinations");
    look.outboundLabel = std::to_string(look.outboundCount) + " Outbound";
    look.inboundLabel = std::to_string(look.inboundCount) + " Inbound";
    // At zero the visible text is left unset, while the accessibility label below still says "0
    // blocked".
    if (look.blockedCount > 0) look.blockedText = std::to_string(look.blockedCount) + " blocked";
    look.dataText = bytesPairText(summary.bytesIn, summary.bytesOut);
    look.chevron = expanded ? VLIcon::chevronDown : VLIcon::chevronRight;
    look.accessibilityLabel = look.appName + ", " + std::to_string(look.outboundCount) +
                              " outbound, " + std::to_string(look.inboundCount) + " inbound, " +
                              std::to_string(look.blockedCount) + " blocked";
    look.accessibilityHint = expanded ? "Collapse" : "Expand";
    return look;
}

AppGroupHeaderLook appGroupHeaderLook(std::span<const ConnectionRecord* const> records,
                                      bool expanded) {
    // An empty group gives a default look, as there is no first record to take the name from.
    if (records.empty()) return {};
    return appGroupHeaderLook(summarizeGroup(records), *records.front(), expanded);
}

}  // namespace velmora
