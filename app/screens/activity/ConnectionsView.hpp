#pragma once
// The live connections screen without its drawing: which records it lists (filters and search),
// how it groups them by app, which groups are open, what a click on a row selects, and every
// text it shows around the list (count line, empty state, context menu, copied texts).
// Records are handed around as pointers into the model's state, which must outlive the result.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/core/AppState.hpp"
#include "model/Reflection.hpp"

namespace velmora {

VELMORA_ENUM(VerdictFilter, all, allowed, blocked)

// The screen's own filters; every visit starts from these values.
struct ConnectionsFilters {
    std::optional<FlowDirection> direction{};  // none: both directions
    VerdictFilter verdict = VerdictFilter::all;
};

using RecordList = std::vector<const ConnectionRecord*>;

// A set of app keys that answers for a string_view without making a string.
struct AppKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using AppKeySet = std::unordered_set<std::string, AppKeyHash, std::equal_to<>>;

// The search text without spaces and tabs at either end (line breaks stay), lower-cased.
std::string normalizedQuery(std::string_view searchText);
// Direction, then verdict, then the query: app name, host or address containing it, or a
// port written exactly as the query.
bool matches(const ConnectionRecord& record, const ConnectionsFilters& filters,
             std::string_view query);
// Every record of the model that matches, newest activity first (ties by id, so that the
// list keeps still between updates).
RecordList filteredRecords(const AppState& state, const ConnectionsFilters& filters);

struct AppGroup {
    std::string_view appKey;                           // into the records
    std::span<const ConnectionRecord* const> records;  // in list order
};
// The records of all groups in one buffer, each group a part of it. Moving keeps the groups
// valid; a copy would not, so there is none.
struct AppGroups {
    AppGroups() = default;
    AppGroups(AppGroups&&) = default;
    AppGroups& operator=(AppGroups&&) = default;
    RecordList records;
    std::vector<AppGroup> groups;
};
// The listed records by app key, each group in list order; the groups in no order.
AppGroups groupByApp(const RecordList& records);
// Latest first record first; a group without records counts as the distant past.
void sortGroups(std::vector<AppGroup>& groups);

// Open when the user opened it, or while a search (as typed) is not empty.
bool isExpanded(const AppKeySet& expanded, std::string_view appKey, std::string_view searchText);
void toggleExpanded(AppKeySet& expanded, const std::string& appKey);
// A click selects the row, or clears the selection when it is the selected one.
std::optional<UUID> toggledSelection(const std::optional<UUID>& selected, const UUID& id);

// The flat list shows at most this many rows; the count line counts them all.
inline constexpr std::size_t kFlatRowLimit = 800;

// "1,000 connections · 12 apps".
std::string countLine(std::size_t listed, std::size_t groups);

struct ConnectionsEmptyState {
    std::string text;
    std::optional<std::string> actionLabel;  // "Clear search" while there is a search
};
ConnectionsEmptyState emptyState(bool connected, const std::string& searchText);

// The screen's fixed texts, in the platform's wording.
std::string connectionsTitle();
std::string connectionsSubtitle();
std::string searchPrompt();
std::string searchShortcutHint();

// The context menu of a row, in order; dividers have no title.
enum class ConnectionMenuAction {
    blockDestination,
    allowDestination,
    divider,
    blockDirection,
    copyAddress,
    copyHostName,
};
struct ConnectionMenuItem {
    ConnectionMenuAction action;
    std::string title;
};
std::vector<ConnectionMenuItem> contextMenu(const ConnectionRecord& record);
// What a copy action puts on the clipboard; nothing for the other actions.
std::optional<std::string> copiedText(const ConnectionRecord& record, ConnectionMenuAction action);

}  // namespace velmora

namespace velmora {

// The list's column heads, left to right, with their widths (0: all the remaining width).
// A narrow list (the detail pane open in a small window) leaves out the columns marked
// `narrowHides`, so the destination keeps room to show its host.
struct ConnectionsColumnHead {
    std::string_view title;
    double width;
    bool trailing;
    bool narrowHides;
};
inline constexpr ConnectionsColumnHead kConnectionsColumnHeads[] = {
    {"DIR", 46, false, false},          {"APP", 170, false, false},
    {"DESTINATION", 0, false, false},   {"ROUTE", 130, false, true},
    {"DATA \u2193 \u2191", 110, true, true}, {"RESULT", 84, true, false},
};

}  // namespace velmora
