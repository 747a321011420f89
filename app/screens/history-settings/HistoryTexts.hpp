#pragma once
// Every text of the history screen and its three lists, from plain values: the header, the
// filter bar's choices, the count and empty-state lines, the rows, the delete confirmation and
// the export's outcome. Texts that name the Mac use the Linux wording.

#include <cstddef>
#include <string>
#include <vector>

#include "model/History.hpp"
#include "model/ObservedState.hpp"

namespace velmora {

struct HistoryChoice {
    std::string value;  // "" stands for no direction ("Both")
    std::string label;
};
const std::vector<HistoryChoice>& historyModeChoices();
const std::vector<HistoryChoice>& historyWindowChoices();
const std::vector<HistoryChoice>& historyDirectionChoices();

// "24 hours" for 1, else "<n> days".
std::string historyRetentionText(std::int64_t days);
// "Kept on this computer for 7 days. Never uploaded."
std::string historySubtitle(std::int64_t retentionDays);

// The trailing text of the timeline ("12 events", "1,000+ events") and the blocked lookups
// ("3", "1,000+"); "Loading…" while a load runs.
std::string historyCountText(std::size_t rows, bool loading, bool eventsForm);
std::string timelineEmptyText(bool connected);
std::string lookupsEmptyText(bool connected);

// One timeline row.
struct TimelineRowTexts {
    std::string time;   // "HH:mm:ss" today, else "d MMM HH:mm"
    std::string title;  // "Firefox → example.com"
    std::string reason;
    std::string endpoint;  // "203.0.113.7:443", "—" without an address
    bool titleInDanger = false;
    friend bool operator==(const TimelineRowTexts&, const TimelineRowTexts&) = default;
};
TimelineRowTexts timelineRow(const HistoryEvent& event, Date now);

// One per-app totals row.
struct TotalsRowTexts {
    std::string connections;
    std::string destinations;
    std::string blocked;
    bool blockedIsZero = true;
    std::string data;  // "1.2 MB"
    friend bool operator==(const TotalsRowTexts&, const TotalsRowTexts&) = default;
};
TotalsRowTexts totalsRow(const AppTotal& total);

// One blocked-lookup row.
struct LookupRowTexts {
    std::string time;
    std::string name;
    std::string detail;  // "Firefox · A · On your block list."
    std::string reason;
    friend bool operator==(const LookupRowTexts&, const LookupRowTexts&) = default;
};
LookupRowTexts lookupRow(const DNSEvent& event, Date now);

// The delete confirmation.
std::string deleteHistoryTitle();
std::string deleteHistoryMessage();
std::string deleteHistoryAction();

// The export.
inline constexpr const char* kHistoryExportFileName = "VelmoraVPN Firewall history.csv";
std::string exportedToast(std::size_t events, bool addressesHidden);
std::string saveFailedToast(const std::string& errorText);

}  // namespace velmora
