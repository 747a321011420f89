/*
 * Picks, orders and groups the connection records for the live list, and builds the texts around
 * it. filteredRecords normalizes the search once and tests each record against it. groupByApp then
 * splits that list by app without disturbing its order, which sortGroups relies on when it takes a
 * group's first record for its latest. Which groups are open and which row is selected is kept by
 * the caller and passed in.
 */
#include "app/screens/activity/ConnectionsView.hpp"

#include <algorithm>
#include <unordered_map>

#include "app/core/ModelLabels.hpp"
#include "app/design/Formatters.hpp"
#include "filter/engine/UnicodeText.hpp"
#include "model/PlatformWording.hpp"

namespace velmora {
namespace {

// Only `text` is lower-cased here. The query must already be, as normalizedQuery leaves it:
// "Safari" as a query would not find an app of that name.
bool contains(const std::string& text, std::string_view query) {
    return lowercasedUTF8(text).find(query) != std::string::npos;
}

std::string_view directionWord(FlowDirection direction) {
    return direction == FlowDirection::inbound ? "inbound" : "outbound";
}

}  // namespace

std::string normalizedQuery(std::string_view searchText) {
    const auto first = searchText.find_first_not_of(" \t");
    // A search of nothing but blanks becomes the empty query, which `matches` treats as no search
    // at all.
    if (first == std::string_view::npos) return {};
    const auto last = searchText.find_last_not_of(" \t");
    return lowercasedUTF8(searchText.substr(first, last - first + 1));
}

bool matches(const ConnectionRecord& record, const ConnectionsFilters& filters,
             std::string_view query) {
    if (filters.direction && *filters.direction != record.direction) return false;
    if (filters.verdict == VerdictFilter::allowed && record.verdict != Verdict::allowed)
        return false;
    if (filters.verdict == VerdictFilter::blocked && record.verdict != Verdict::blocked)
        return false;
    if (query.empty()) return true;
    if (contains(record.appName, query)) return true;
    if (record.remoteHost && contains(*record.remoteHost, query)) return true;
    if (record.remoteAddress && contains(*record.remoteAddress, query)) return true;
    if (!record.remotePort) return false;
    // Compared whole, unlike the texts above: "44" does not find port 443, yet it does find the
    // address 203.0.113.44.
    return std::to_string(*record.remotePort) == query;
}

RecordList filteredRecords(const AppState& state, const ConnectionsFilters& filters) {
    const std::string query = normalizedQuery(state.searchText);
    RecordList out;
    out.reserve(state.connections.size());
    for (const auto& [id, record] : state.connections) {
        if (matches(record, filters, query)) out.push_back(&record);
    }
    std::sort(out.begin(), out.end(), [](const ConnectionRecord* a, const ConnectionRecord* b) {
        if (a->lastActivity != b->lastActivity) return a->lastActivity > b->lastActivity;
        return a->id < b->id;
    });
    return out;
}

// Works like a counting sort. The first pass numbers the apps as they are met and counts their
// records, running sums of the counts give each group's start in the buffer, and the last pass
// puts every record into its group's next free slot. Apps a, b, a give sizes 2, 1, starts 0, 2 and
// the buffer a, a, b. Both passes follow the list, so its order survives inside each group.
AppGroups groupByApp(const RecordList& records) {
    AppGroups out;
    // First the group of every record, then each group's part of one buffer.
    std::unordered_map<std::string_view, std::uint32_t> index;
    index.reserve(records.size());
    std::vector<std::uint32_t> groupOf(records.size());
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto [at, fresh] =
            index.try_emplace(records[i]->appKey, static_cast<std::uint32_t>(sizes.size()));
        if (fresh) {
            sizes.push_back(0);
            out.groups.push_back({records[i]->appKey, {}});
        }
        groupOf[i] = at->second;
        ++sizes[at->second];
    }
    std::vector<std::size_t> next(sizes.size());
    for (std::size_t g = 1; g < sizes.size(); ++g) next[g] = next[g - 1] + sizes[g - 1];
    // The buffer gets its full size before the spans are made; growing it afterwards could move it
    // and leave them dangling.
    out.records.resize(records.size());
    // Has to come before the last pass, which moves next[g] from the group's start to its end.
    for (std::size_t g = 0; g < sizes.size(); ++g)
        out.groups[g].records = {out.records.data() + next[g], sizes[g]};
    for (std::size_t i = 0; i < records.size(); ++i) out.records[next[groupOf[i]]++] = records[i];
    return out;
}

void sortGroups(std::vector<AppGroup>& groups) {
    const auto latest = [](const AppGroup& g) {
        return g.records.empty() ? Date{-1e18} : g.records.front()->lastActivity;
    };
    std::sort(groups.begin(), groups.end(), [&](const AppGroup& a, const AppGroup& b) {
        const Date ta = latest(a), tb = latest(b);
        if (ta != tb) return ta > tb;
        return a.appKey < b.appKey;  // a steady order for equal times
    });
}

// The search is tested untrimmed, so one of only blanks opens every group although it filters
// nothing out.
bool isExpanded(const AppKeySet& expanded, std::string_view appKey, std::string_view searchText) {
    return !searchText.empty() || expanded.find(appKey) != expanded.end();
}

void toggleExpanded(AppKeySet& expanded, const std::string& appKey) {
    if (const auto at = expanded.find(appKey); at != expanded.end()) expanded.erase(at);
    else expanded.insert(appKey);
}

std::optional<UUID> toggledSelection(const std::optional<UUID>& selected, const UUID& id) {
    if (selected && *selected == id) return std::nullopt;
    return id;
}

std::string countLine(std::size_t listed, std::size_t groups) {
    return formatCount(static_cast<std::int64_t>(listed)) + " connections \u00B7 " +
           std::to_string(groups) + " apps";
}

// A missing connection takes precedence over a search that finds nothing, so the text then speaks
// of the firewall even if something is typed.
ConnectionsEmptyState emptyState(bool connected, const std::string& searchText) {
    ConnectionsEmptyState out;
    if (!connected) {
        out.text = "Connections appear here once the firewall is running.";
    } else if (!searchText.empty()) {
        out.text = "No connections match \u201C" + searchText + "\u201D.";
    } else {
        out.text = "Nothing has connected in the last five minutes.";
    }
    // Tested apart from the chain above, so the search can also be cleared while the firewall text
    // shows.
    if (!searchText.empty()) out.actionLabel = "Clear search";
    return out;
}

std::string connectionsTitle() { return "Live connections"; }

std::string connectionsSubtitle() {
    return linuxWording(
        "Everything connecting out of, and into, this Mac in the last five minutes.");
}

std::string searchPrompt() { return "App, host, address or port"; }

std::string searchShortcutHint() { return linuxWording("\u2318K"); }

// Blocking and allowing the destination are both offered whatever the record's verdict, unlike the
// detail pane's single button, which picks one of them by the verdict.
std::vector<ConnectionMenuItem> contextMenu(const ConnectionRecord& record) {
    const std::string destination = displayDestination(record);
    std::vector<ConnectionMenuItem> items{
        {ConnectionMenuAction::blockDestination,
         "Block " + record.appName + " \u2192 " + destination},
        {ConnectionMenuAction::allowDestination,
         "Allow " + record.appName + " \u2192 " + destination},
        {ConnectionMenuAction::divider, ""},
        {ConnectionMenuAction::blockDirection,
         "Block all " + std::string(directionWord(record.direction)) + " for " + record.appName},
        {ConnectionMenuAction::divider, ""},
        {ConnectionMenuAction::copyAddress, "Copy address"},
    };
    // The same condition under which copiedText has a host name to return, so the entry is not
    // offered when it would copy nothing.
    if (record.remoteHost) items.push_back({ConnectionMenuAction::copyHostName, "Copy host name"});
    return items;
}

std::optional<std::string> copiedText(const ConnectionRecord& record,
                                      ConnectionMenuAction action) {
    if (action == ConnectionMenuAction::copyAddress) return endpointLabel(record);
    if (action == ConnectionMenuAction::copyHostName) return record.remoteHost;
    return std::nullopt;
}

}  // namespace velmora
