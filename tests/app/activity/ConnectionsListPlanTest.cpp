// The list's rows as one sequence (the 800-row cap, headers and open groups) and the row
// operations between two sequences: applying them must give the new sequence exactly, and a
// live update must touch only what changed.
#include <gtest/gtest.h>

#include <random>

#include "app/screens/activity/ConnectionsListPlan.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// Plans the list from fixture states and checks either the planned rows or the difference between
// two plans. Where two plans are compared, the entries from before a change are kept, the state or
// the settings are altered, the list is planned again and both sequences go to diffEntries().
// applied() replays the reported ranges on the old entries, and sameKeys() then compares the
// outcome with the new plan by identity. Within a test all plans share one AppKeyPool.
AppState stateOf(const FilterSnapshot& snapshot) {
    AppState s = AppState::initial(fx::kNow);
    s.connected = true;
    for (const auto& r : snapshot.connections) s.connections.emplace(r.id, r);
    return s;
}

// The old sequence after the operations, as the list model applies them.
std::vector<ConnectionsListEntry> applied(std::vector<ConnectionsListEntry> before,
                                          const std::vector<ConnectionsListEntry>& after,
                                          const ListChanges& changes) {
    // Removals are applied before insertions and in the order given. They come from the highest
    // position down, as in {20, 20} then {10, 10}, so an erase never shifts a range still to be
    // erased. The last position is inclusive, and the + 1 turns it into the open end that erase()
    // expects.
    for (const auto& r : changes.removals)
        before.erase(before.begin() + static_cast<long>(r.first),
                     before.begin() + static_cast<long>(r.last) + 1);
    // Insertion ranges are positions in the new sequence, so the same numbers serve as the target
    // here and as the source in after. This needs ascending order: whatever belongs before r.first
    // must already be in its final place. For {0, 1}, after[0] and after[1] go in front of the
    // rows that were kept.
    for (const auto& r : changes.insertions)
        before.insert(before.begin() + static_cast<long>(r.first),
                      after.begin() + static_cast<long>(r.first),
                      after.begin() + static_cast<long>(r.last) + 1);
    return before;
}

// Compares identity only: the app key for a header, the record id for a row. Rows that stay are
// still the old copies after applied(), so their selection or totals may differ from the new plan;
// such differences are reported in changes.changed instead.
bool sameKeys(const std::vector<ConnectionsListEntry>& a,
              const std::vector<ConnectionsListEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].header != b[i].header) return false;
        // The header flags are known to be equal here, so one of them decides for both sides, and
        // appKey is dereferenced for headers only.
        if (a[i].header ? *a[i].appKey != *b[i].appKey : a[i].id != b[i].id) return false;
    }
    return true;
}

TEST(ConnectionsListPlan, FlatListStopsAt800RowsButCountsEveryRecord) {
    AppKeyPool keys;
    AppState s = stateOf(fx::snapshot({.apps = 7, .connections = 1000}));
    ConnectionsListSettings settings;
    settings.grouped = false;
    const ConnectionsListPlan plan = planConnectionsList(s, settings, keys);
    // The cap shortens the rows but not the counts: 200 of the 1000 records get no row, yet
    // listedCount and groupCount still cover them.
    EXPECT_EQ(plan.entries.size(), 800u);
    EXPECT_EQ(plan.listedCount, 1000u);
    EXPECT_EQ(plan.groupCount, 7u);
    EXPECT_EQ(plan.entries.front().id, fx::record(0).id);  // the newest
    EXPECT_FALSE(plan.entries.front().indent);
}

TEST(ConnectionsListPlan, GroupedListShowsHeadersAndEveryRowOfOpenGroups) {
    AppKeyPool keys;
    AppState s = stateOf(fx::snapshot({.apps = 2, .connections = 1000}));
    ConnectionsListSettings settings;  // grouped, nothing opened
    ConnectionsListPlan plan = planConnectionsList(s, settings, keys);
    // Closed groups contribute just their header, so 1000 records of two apps shrink to two
    // entries, with 1000 / 2 = 500 records counted in the first.
    ASSERT_EQ(plan.entries.size(), 2u);
    EXPECT_TRUE(plan.entries[0].header);
    EXPECT_EQ(*plan.entries[0].appKey, fx::appKey(0));
    EXPECT_EQ(plan.entries[0].group.destinations, 25u);
    EXPECT_EQ(plan.entries[0].group.count, 500u);
    EXPECT_FALSE(plan.entries[0].expanded);

    // Opening the second app leaves entry 0 as a closed header. Entry 1 is the opened header and
    // its rows start at entry 2.
    settings.expanded.insert(fx::appKey(1));
    plan = planConnectionsList(s, settings, keys);
    ASSERT_EQ(plan.entries.size(), 2u + 500u);  // no cap under a header
    EXPECT_TRUE(plan.entries[1].header);
    EXPECT_FALSE(plan.entries[2].header);
    EXPECT_TRUE(plan.entries[2].indent);

    s.searchText = "app";  // a search opens every group
    // settings.expanded still holds app 1 alone, so the rows of app 0 come from the search. All
    // records match "app", which gives 2 headers + 1000 rows.
    plan = planConnectionsList(s, settings, keys);
    EXPECT_EQ(plan.entries.size(), 1002u);
}

TEST(ConnectionsListPlan, SelectionChangesOnlyTheRowsInvolved) {
    AppKeyPool keys;
    AppState s = stateOf(fx::snapshot({.apps = 3, .connections = 30}));
    ConnectionsListSettings settings;
    settings.grouped = false;
    const auto before = planConnectionsList(s, settings, keys).entries;
    // Records are listed newest first and a lower fixture number is newer, so record 4 sits at
    // index 4. Selecting it alters the row's contents but neither its key nor its place, so it
    // counts as changed and not as moved.
    s.selectedConnection = fx::record(4).id;
    const auto after = planConnectionsList(s, settings, keys).entries;
    const ListChanges changes = diffEntries(before, after);
    EXPECT_TRUE(changes.removals.empty());
    EXPECT_TRUE(changes.insertions.empty());
    EXPECT_EQ(changes.changed, (std::vector<std::size_t>{4}));
    EXPECT_TRUE(after[4].selected);
}

TEST(ConnectionsListPlan, ALiveDeltaMovesActiveRecordsUpAndDropsGoneOnes) {
    FilterSnapshot snap = fx::snapshot({.apps = 3, .connections = 30});
    AppKeyPool keys;
    AppState s = stateOf(snap);
    ConnectionsListSettings settings;
    settings.grouped = false;
    const auto before = planConnectionsList(s, settings, keys).entries;
    // Record 10 gets traffic and becomes the newest; record 20 is dropped; a new one arrives.
    s.connections[fx::record(10).id].lastActivity = fx::kNow + 5;
    s.connections[fx::record(10).id].bytesIn += 1;
    s.connections.erase(fx::record(20).id);
    // One second past fx::kNow puts the new record behind record 10, at five seconds, but ahead of
    // the others. The two therefore sit side by side at the top and form one insertion range.
    auto fresh = fx::record(99, {.lastActivity = fx::kNow + 1});
    s.connections.emplace(fresh.id, fresh);
    const auto after = planConnectionsList(s, settings, keys).entries;
    const ListChanges changes = diffEntries(before, after);
    // A move is a removal plus an insertion: record 10 leaves index 10 and returns at index 0.
    // With record 20 gone too, 28 rows remain, and the two inserted ones bring the list back to
    // 30.
    EXPECT_EQ(changes.removals, (std::vector<ListChanges::Range>{{20, 20}, {10, 10}}));
    EXPECT_EQ(changes.insertions, (std::vector<ListChanges::Range>{{0, 1}}));
    // The bytes of record 10 changed as well, but its row is inserted anew with the current
    // contents and so must not be reported a second time.
    EXPECT_TRUE(changes.changed.empty());
    EXPECT_TRUE(sameKeys(applied(before, after, changes), after));
}

TEST(ConnectionsListPlan, BytesOnlyUpdateIsDataChangedWithoutMoves) {
    FilterSnapshot snap = fx::snapshot({.apps = 3, .connections = 30});
    AppKeyPool keys;
    AppState s = stateOf(snap);
    ConnectionsListSettings settings;
    const auto before = planConnectionsList(s, settings, keys).entries;
    // Planning an unchanged state twice must give no operations at all. This makes sure that the
    // changes found below come from the bytes alone.
    EXPECT_TRUE(diffEntries(before, planConnectionsList(s, settings, keys).entries).empty());
    // The times stay as they are, so nothing is reordered. The groups are closed, which leaves the
    // headers as the only rows that can show the new bytes.
    for (auto& [id, r] : s.connections) r.bytesIn += 1'000'000;
    const auto after = planConnectionsList(s, settings, keys).entries;
    const ListChanges changes = diffEntries(before, after);
    EXPECT_TRUE(changes.removals.empty());
    EXPECT_TRUE(changes.insertions.empty());
    EXPECT_EQ(changes.changed.size(), 3u);  // the three headers' totals
}

TEST(ConnectionsListPlan, AnyReorderingAppliesToTheNewSequence) {
    // The fixed seed gives the same numbers on each run, so a failing round can be reproduced.
    std::mt19937 random(7);
    FilterSnapshot snap = fx::snapshot({.apps = 9, .connections = 300});
    AppKeyPool keys;
    AppState s = stateOf(snap);
    ConnectionsListSettings settings;
    settings.expanded = {fx::appKey(1), fx::appKey(4)};
    auto before = planConnectionsList(s, settings, keys).entries;
    for (int round = 0; round < 30; ++round) {
        for (auto& [id, r] : s.connections) {
            // About one record in five moves to a whole second between 0 and 399 past fx::kNow.
            // Two records may land on the same second, so ties in the order are exercised too.
            if (random() % 5 == 0) r.lastActivity = fx::kNow + static_cast<double>(random() % 400);
        }
        // Rounds 0, 3, 6 and so on switch between the flat and the grouped list, so the operations
        // must also cope with headers that appear or vanish together.
        if (round % 3 == 0) settings.grouped = !settings.grouped;
        // The key drawn may belong to an open group, which then closes. In a flat round the toggle
        // has no visible effect until grouping returns.
        if (round % 4 == 0) toggleExpanded(settings.expanded, fx::appKey(random() % 9));
        const auto after = planConnectionsList(s, settings, keys).entries;
        const ListChanges changes = diffEntries(before, after);
        ASSERT_TRUE(sameKeys(applied(before, after, changes), after)) << "round " << round;
        // The next round starts from this result, so the differences are taken between successive
        // states and not against the first plan.
        before = after;
    }
}

}  // namespace
}  // namespace velmora
