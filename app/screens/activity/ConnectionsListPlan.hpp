#pragma once
// The rows of the connections list as one sequence (group headers and connection rows), and
// the row operations that turn the sequence shown into the next one, so that a live update
// touches only the rows that changed instead of rebuilding the list.
//
//   AppKeyPool keys;                                  // lives as long as the list
//   ConnectionsListPlan next = planConnectionsList(state, settings, keys);
//   ListChanges changes = diffEntries(shown.entries, next.entries);

#include <cstdint>
#include <string>
#include <vector>

#include "app/screens/activity/ConnectionRowLook.hpp"
#include "app/screens/activity/ConnectionsView.hpp"

namespace velmora {

struct ConnectionsListSettings {
    ConnectionsFilters filters{};
    bool grouped = true;
    AppKeySet expanded{};  // app keys the user opened
};

// One stable copy of every app key met, so that entries of two updates name a group by the
// same pointer and hold no strings of their own.
class AppKeyPool {
  public:
    const std::string* intern(std::string_view key);

  private:
    AppKeySet keys_;
};

struct ConnectionsListEntry {
    bool header = false;
    UUID id{};                          // a row's record
    const std::string* appKey = nullptr;  // a header's app, from the pool
    bool indent = false;
    bool selected = false;
    bool expanded = false;  // a header's group is open
    AppGroupSummary group{};  // a header's sums
    // Changes whenever anything the entry shows changes.
    std::uint64_t fingerprint = 0;
};

struct ConnectionsListPlan {
    std::vector<ConnectionsListEntry> entries;
    std::size_t listedCount = 0;  // every listed record, also beyond the flat list's limit
    std::size_t groupCount = 0;
};

ConnectionsListPlan planConnectionsList(const AppState& state,
                                        const ConnectionsListSettings& settings,
                                        AppKeyPool& keys);

// Index ranges, [first, last] inclusive. Apply the removals (indices of the old sequence,
// last range first), then the insertions (indices of the new sequence, first range first);
// `changed` are the indices, in the new sequence, of kept entries whose fingerprint differs.
struct ListChanges {
    struct Range {
        std::size_t first;
        std::size_t last;
        friend bool operator==(const Range&, const Range&) = default;
    };
    std::vector<Range> removals;
    std::vector<Range> insertions;
    std::vector<std::size_t> changed;
    bool empty() const { return removals.empty() && insertions.empty() && changed.empty(); }
};
// Entries that keep their relative order stay (the longest such run); the others are removed
// and inserted at their new place. Both sequences' headers come from the same pool.
ListChanges diffEntries(const std::vector<ConnectionsListEntry>& before,
                        const std::vector<ConnectionsListEntry>& after);

}  // namespace velmora
