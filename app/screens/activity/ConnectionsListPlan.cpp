/*
 * Flattens the app state into one sequence of header and row entries, and works out how to turn
 * one such sequence into the next. Planning filters, groups and sorts the records, then stamps
 * each entry with a hash of what it shows. Diffing matches headers by pooled key and rows by
 * record id, keeps a longest run that is still in order, and compares hashes to tell which kept
 * entries look different. The key pool must outlive both plans, because header entries hold
 * pointers into it.
 */
#include "app/screens/activity/ConnectionsListPlan.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <string_view>

namespace velmora {
namespace {

// Folds 64-bit words into a running hash by xor and multiply, in the manner of FNV-1a but a word
// at a time. The order of the calls counts. Texts go in through std::hash, so the results can be
// compared only within one run of the program.
struct Fingerprint {
    std::uint64_t value = 1469598103934665603ull;
    void add(std::uint64_t x) { value = (value ^ x) * 1099511628211ull; }
    void add(std::string_view text) { add(std::hash<std::string_view>{}(text)); }
    void add(const std::optional<std::string>& text) {
        // The presence flag goes in first to keep a missing text apart from an empty one: missing
        // adds just 0, present adds 1 and then the text's hash.
        add(text.has_value());
        if (text) add(std::string_view(*text));
    }
};

// Everything a row shows of its record, and how it stands in the list.
std::uint64_t rowFingerprint(const ConnectionRecord& r, bool indent, bool selected) {
    Fingerprint f;
    f.add(std::string_view(r.appName));
    f.add(std::string_view(r.appPath));
    f.add(r.bundlePath);
    f.add(r.remoteAddress);
    f.add(r.remoteHost);
    // Moved up by one so that port 0 differs from no port: none gives 0, port 0 gives 1, port 443
    // gives 444.
    f.add(r.remotePort ? static_cast<std::uint64_t>(*r.remotePort) + 1 : 0);
    // Packs the enums and flags into one word. Each enum has four bits, so they stay apart as long
    // as their values are below 16; the flags take bits 20 to 23, and a further one would start at
    // 24. Only the fact that the record has closed goes in, not the time.
    f.add((static_cast<std::uint64_t>(r.direction) << 0) | (static_cast<std::uint64_t>(r.proto) << 4) |
          (static_cast<std::uint64_t>(r.scope) << 8) | (static_cast<std::uint64_t>(r.route) << 12) |
          (static_cast<std::uint64_t>(r.verdict) << 16) | (std::uint64_t{r.hostIsInferred} << 20) |
          (std::uint64_t{r.closedAt.has_value()} << 21) | (std::uint64_t{indent} << 22) |
          (std::uint64_t{selected} << 23));
    f.add(r.bytesIn);
    f.add(r.bytesOut);
    return f.value;
}

// The sums of the group, whether it is open, and the first record's name and paths.
std::uint64_t headerFingerprint(const AppGroupSummary& g, const ConnectionRecord& first,
                                bool expanded) {
    Fingerprint f;
    f.add(std::string_view(first.appName));
    f.add(std::string_view(first.appPath));
    f.add(first.bundlePath);
    // The summary's firstRecord is left out: when another record becomes the newest but the name,
    // paths and sums stay equal, the hash stays equal too.
    f.add(g.count);
    f.add(g.outbound);
    f.add(g.blocked);
    f.add(g.destinations);
    f.add(g.bytesIn);
    f.add(g.bytesOut);
    f.add(expanded);
    return f.value;
}

ConnectionsListEntry rowEntry(const ConnectionRecord& record, bool indent,
                              const std::optional<UUID>& selected) {
    const bool isSelected = selected && *selected == record.id;
    ConnectionsListEntry entry;
    entry.id = record.id;
    entry.indent = indent;
    entry.selected = isSelected;
    entry.fingerprint = rowFingerprint(record, indent, isSelected);
    return entry;
}

// Indices into `values` of one longest strictly increasing subsequence.
std::vector<std::size_t> longestIncreasing(const std::vector<std::size_t>& values) {
    // tails[n] ends the increasing run of length n + 1 that has the smallest last value so far.
    // The values found through tails therefore rise, which is what lets lower_bound search them.
    // For the values 2, 0, 1, tails goes {0}, {1}, {1, 2}, and the result is the indices 1, 2.
    std::vector<std::size_t> tails;  // index into values of the smallest tail per length
    std::vector<std::size_t> previous(values.size(), SIZE_MAX);
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                   [&](std::size_t t, std::size_t v) { return values[t] < v; });
        // Remembers the end of the run that is one shorter as it stands now; that slot of tails
        // may be overwritten later, but this run must keep its own predecessor.
        if (at != tails.begin()) previous[i] = *(at - 1);
        if (at == tails.end()) tails.push_back(i);
        else *at = i;
    }
    std::vector<std::size_t> out(tails.size());
    std::size_t k = tails.empty() ? SIZE_MAX : tails.back();
    // Follows the links back from the last element and fills the result from its end, so the
    // indices come out ascending. The first element's link is SIZE_MAX, which the loop ends
    // without using.
    for (std::size_t n = out.size(); n > 0; --n) {
        out[n - 1] = k;
        k = previous[k];
    }
    return out;
}

// Needs ascending indices to join neighbours: 3, 4, 7 become [3, 4] and [7, 7].
void addToRanges(std::vector<ListChanges::Range>& ranges, std::size_t index) {
    if (!ranges.empty() && ranges.back().last + 1 == index) ranges.back().last = index;
    else ranges.push_back({index, index});
}

}  // namespace

// Searches by view first, so a string is built only for a key not met before. The pointer stays
// valid while the pool grows, because rehashing an unordered_set does not move its elements and
// nothing here erases any.
const std::string* AppKeyPool::intern(std::string_view key) {
    auto at = keys_.find(key);
    if (at == keys_.end()) at = keys_.emplace(key).first;
    return &*at;
}

ConnectionsListPlan planConnectionsList(const AppState& state,
                                        const ConnectionsListSettings& settings,
                                        AppKeyPool& keys) {
    ConnectionsListPlan plan;
    const RecordList records = filteredRecords(state, settings.filters);
    // The groups are spans into `grouped`, so it has to live until the loop below is done; the
    // finished entries keep ids, sums and pooled pointers instead. The flat list needs the
    // grouping too, for groupCount.
    AppGroups grouped = groupByApp(records);
    std::vector<AppGroup>& groups = grouped.groups;
    sortGroups(groups);
    plan.listedCount = records.size();
    plan.groupCount = groups.size();
    const std::optional<UUID>& selected = state.selectedConnection;
    if (!settings.grouped) {
        // The records are sorted by latest activity, so the limit cuts off the least recent: 2,000
        // matches give 800 entries while listedCount stays 2,000. The grouped list below has no
        // such limit.
        const std::size_t shown = std::min(records.size(), kFlatRowLimit);
        plan.entries.reserve(shown);
        for (std::size_t i = 0; i < shown; ++i)
            plan.entries.push_back(rowEntry(*records[i], false, selected));
        return plan;
    }
    plan.entries.reserve(groups.size());
    for (const AppGroup& group : groups) {
        const bool open = isExpanded(settings.expanded, group.appKey, state.searchText);
        ConnectionsListEntry header;
        header.header = true;
        header.appKey = keys.intern(group.appKey);
        header.expanded = open;
        header.group = summarizeGroup(group.records);
        // groupByApp makes a group only on meeting a record of it, so front() exists, and it is
        // the app's most recently active record.
        header.fingerprint = headerFingerprint(header.group, *group.records.front(), open);
        plan.entries.push_back(header);
        if (!open) continue;
        for (const ConnectionRecord* record : group.records)
            plan.entries.push_back(rowEntry(*record, true, selected));
    }
    return plan;
}

ListChanges diffEntries(const std::vector<ConnectionsListEntry>& before,
                        const std::vector<ConnectionsListEntry>& after) {
    std::unordered_map<UUID, std::size_t> rows;
    // Keyed by the pointer, not the text: equal keys interned in two different pools would not
    // match, and every header would be removed and inserted again.
    std::unordered_map<const std::string*, std::size_t> headers;
    rows.reserve(after.size());
    headers.reserve(after.size());
    for (std::size_t j = 0; j < after.size(); ++j) {
        if (after[j].header) headers.emplace(after[j].appKey, j);
        else rows.emplace(after[j].id, j);
    }
    // For each old entry still present, its new index, in old order.
    std::vector<std::size_t> oldIndex, newIndex;
    oldIndex.reserve(before.size());
    newIndex.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const ConnectionsListEntry& e = before[i];
        if (e.header) {
            if (auto at = headers.find(e.appKey); at != headers.end()) {
                oldIndex.push_back(i);
                newIndex.push_back(at->second);
            }
        } else if (auto at = rows.find(e.id); at != rows.end()) {
            oldIndex.push_back(i);
            newIndex.push_back(at->second);
        }
    }
    std::vector<bool> keptOld(before.size(), false), keptNew(after.size(), false);
    ListChanges changes;
    // Old A B C and new C A B give newIndex 1, 2, 0. The longest run 1, 2 keeps A and B, so C is
    // removed at old index 2 and inserted at new index 0. As the run rises strictly, no new entry
    // is paired with two old ones.
    for (std::size_t k : longestIncreasing(newIndex)) {
        keptOld[oldIndex[k]] = true;
        keptNew[newIndex[k]] = true;
        // Only kept entries are compared; one that moved is already covered by its removal and
        // insertion.
        if (before[oldIndex[k]].fingerprint != after[newIndex[k]].fingerprint)
            changes.changed.push_back(newIndex[k]);
    }
    std::sort(changes.changed.begin(), changes.changed.end());
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!keptOld[i]) addToRanges(changes.removals, i);
    // Going from the back, a removal leaves the old indices of the ranges still to come unshifted.
    // Insertions stay ascending, so everything before a new index is in place when it is reached.
    std::reverse(changes.removals.begin(), changes.removals.end());
    for (std::size_t j = 0; j < after.size(); ++j)
        if (!keptNew[j]) addToRanges(changes.insertions, j);
    return changes;
}

}  // namespace velmora
