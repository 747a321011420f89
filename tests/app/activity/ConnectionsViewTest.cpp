// The live connections screen's listing: query normalisation, the match rules, the order,
// grouping, the expanded state, selection, the count line, the empty states and the menu.
#include <gtest/gtest.h>

#include "app/screens/activity/ConnectionsView.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// Feeds hand-made records through the functions behind the connections list and checks what they
// return. A state from stateWith() goes to filteredRecords(), which gives record pointers in list
// order; groupByApp() folds these into groups, and sortGroups() then orders the groups in place.
// The tests for queries, expansion, selection, texts and menus need no state and pass single
// values directly.
AppState stateWith(std::vector<ConnectionRecord> records, std::string search = "") {
    AppState s = AppState::initial(fx::kNow);
    s.connected = true;
    for (auto& r : records) s.connections.emplace(r.id, std::move(r));
    s.searchText = std::move(search);
    return s;
}

// Reduces the result to the last byte of each id, which for these fixtures equals the number given
// to fx::record(). An expected order can then be written as {3, 2, 4, 1}. One byte tells at most
// 256 records apart, so the numbers must stay small.
std::vector<std::uint64_t> listed(const AppState& s, ConnectionsFilters f = {}) {
    std::vector<std::uint64_t> out;
    for (const ConnectionRecord* r : filteredRecords(s, f)) out.push_back(r->id.bytes[15]);
    return out;
}

TEST(ConnectionsView, QueryIsTrimmedOfSpacesAndTabsAndLowerCased) {
    // Trimming works on the ends alone: the two leading spaces and the trailing space and tab go,
    // while the tab between the words stays.
    EXPECT_EQ(normalizedQuery("  Fire\tFOX \t"), "fire\tfox");
    EXPECT_EQ(normalizedQuery("   "), "");
    EXPECT_EQ(normalizedQuery("\nX\n"), "\nx\n");  // line breaks stay
    // Lower-casing has to reach beyond ASCII, or names with umlauts could not be found in either
    // spelling.
    EXPECT_EQ(normalizedQuery("ÄRGER"), "ärger");
}

TEST(ConnectionsView, MatchRules) {
    // The host is in mixed case while the queries below are already in lower case, the form
    // normalizedQuery() returns. Ignoring the case of the record's own texts is thus up to
    // matches().
    ConnectionRecord r = fx::record(1, {.host = "Mail.Example.COM", .address = "203.0.113.44",
                                        .port = 443});
    r.appName = "Thunderbird";
    const ConnectionsFilters none{};
    struct Case {
        const char* query;
        bool passes;
    } cases[] = {
        {"", true},           {"thunder", true}, {"mail.example", true}, {"113.44", true},
        {"443", true},        {"0443", false},   {"44", true /* in the address */},
        {"firefox", false},   {"com", true},
    };
    for (const auto& c : cases) EXPECT_EQ(matches(r, none, c.query), c.passes) << c.query;

    // Without host and address the port decides these queries alone, so a partial match on it
    // would show: "53" passes, "5" must not.
    ConnectionRecord portOnly = fx::record(2, {.host = std::nullopt, .address = std::nullopt,
                                               .port = 53});
    EXPECT_TRUE(matches(portOnly, none, "53"));
    EXPECT_FALSE(matches(portOnly, none, "5"));
    // A record without a port must simply fail to match, even for the number that matched a moment
    // ago.
    portOnly.remotePort.reset();
    EXPECT_FALSE(matches(portOnly, none, "53"));

    // A pending record is neither allowed nor blocked, so setting either verdict filter hides it.
    // The direction filter still applies to it as to any other record.
    ConnectionRecord pending = fx::record(3, {.verdict = Verdict::pending,
                                              .direction = FlowDirection::inbound});
    EXPECT_TRUE(matches(pending, {}, ""));
    EXPECT_FALSE(matches(pending, {.verdict = VerdictFilter::allowed}, ""));
    EXPECT_FALSE(matches(pending, {.verdict = VerdictFilter::blocked}, ""));
    EXPECT_FALSE(matches(pending, {.direction = FlowDirection::outbound}, ""));
    EXPECT_TRUE(matches(pending, {.direction = FlowDirection::inbound}, ""));
}

TEST(ConnectionsView, ListsNewestFirstWithFiltersAndCaseInsensitiveSearch) {
    // The ages are 30, 10, 0 and 20 seconds, which gives the order 3, 2, 4, 1. It differs from the
    // order of creation, so a list left unsorted would fail.
    AppState s = stateWith({
        fx::record(1, {.lastActivity = fx::kNow - 30}),
        fx::record(2, {.verdict = Verdict::blocked, .lastActivity = fx::kNow - 10}),
        fx::record(3, {.verdict = Verdict::pending, .closed = true, .lastActivity = fx::kNow}),
        fx::record(4, {.app = 1, .direction = FlowDirection::inbound,
                       .lastActivity = fx::kNow - 20}),
    });
    EXPECT_EQ(listed(s), (std::vector<std::uint64_t>{3, 2, 4, 1}));
    // Records 1 and 4 set no verdict and count as allowed. Record 3 is pending and appears under
    // neither verdict.
    EXPECT_EQ(listed(s, {.verdict = VerdictFilter::allowed}), (std::vector<std::uint64_t>{4, 1}));
    EXPECT_EQ(listed(s, {.verdict = VerdictFilter::blocked}), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(listed(s, {.direction = FlowDirection::inbound}), (std::vector<std::uint64_t>{4}));
    // The search is normalised to "app 1" before matching, and record 4 is the only one that
    // belongs to that app.
    s.searchText = "  APP 1 ";
    EXPECT_EQ(listed(s), (std::vector<std::uint64_t>{4}));
    s.searchText = "   ";  // spaces only filter nothing
    EXPECT_EQ(listed(s).size(), 4u);
}

TEST(ConnectionsView, GroupsByAppInListOrderAndSortsByFirstRecord) {
    // App 0 has records aged 5 and 2 seconds, app 1 one of 1 second and app 2 one of 9 seconds.
    // Going by the newest record, the groups must come out as 1, 0, 2.
    AppState s = stateWith({
        fx::record(1, {.app = 0, .lastActivity = fx::kNow - 5}),
        fx::record(2, {.app = 1, .lastActivity = fx::kNow - 1}),
        fx::record(3, {.app = 0, .lastActivity = fx::kNow - 2}),
        fx::record(4, {.app = 2, .lastActivity = fx::kNow - 9}),
    });
    // Grouping keeps the list's order inside a group, so its first record is also its newest. That
    // is why record 3 must stand before record 1 in the group of app 0, although it was created
    // later.
    AppGroups grouped = groupByApp(filteredRecords(s, {}));
    std::vector<AppGroup>& groups = grouped.groups;
    sortGroups(groups);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].appKey, fx::appKey(1));
    EXPECT_EQ(groups[1].appKey, fx::appKey(0));
    EXPECT_EQ(groups[2].appKey, fx::appKey(2));
    ASSERT_EQ(groups[1].records.size(), 2u);
    EXPECT_EQ(groups[1].records[0]->id, fx::record(3).id);
    EXPECT_EQ(groups[1].records[1]->id, fx::record(1).id);

    // An empty group has no record to take a time from and must rank behind any group that has
    // one. It is placed first here so that the sort has to move it.
    std::vector<AppGroup> withEmpty{{"empty", {}}, groups[2]};
    sortGroups(withEmpty);
    EXPECT_EQ(withEmpty.back().appKey, "empty");  // the distant past
}

TEST(ConnectionsView, ASearchOpensEveryGroupAndTogglesShowOnceItEnds) {
    AppKeySet expanded;
    EXPECT_FALSE(isExpanded(expanded, "a", ""));
    toggleExpanded(expanded, "a");
    EXPECT_TRUE(isExpanded(expanded, "a", ""));
    // Group "b" was never toggled and is open because of the search text alone. A single space is
    // enough here, whereas filteredRecords() treats a search of spaces as none.
    EXPECT_TRUE(isExpanded(expanded, "b", " "));  // as typed, spaces too
    toggleExpanded(expanded, "a");                // toggled during a search
    EXPECT_TRUE(isExpanded(expanded, "a", "x"));
    EXPECT_FALSE(isExpanded(expanded, "a", ""));
}

TEST(ConnectionsView, ClickSelectsOrClearsTheSelection) {
    const UUID a = fx::uuidFor(1), b = fx::uuidFor(2);
    EXPECT_EQ(toggledSelection(std::nullopt, a), a);
    // A second click on the selected record clears the selection, while a click on another record
    // moves it there directly.
    EXPECT_EQ(toggledSelection(a, a), std::nullopt);
    EXPECT_EQ(toggledSelection(a, b), b);
}

TEST(ConnectionsView, CountLineAndEmptyStates) {
    // Thousands are separated by a comma, and the nouns keep the same form for every count,
    // including one.
    EXPECT_EQ(countLine(1000, 12), "1,000 connections \u00B7 12 apps");
    EXPECT_EQ(countLine(0, 0), "0 connections \u00B7 0 apps");
    EXPECT_EQ(countLine(1, 1), "1 connections \u00B7 1 apps");

    // The two inputs act separately. Without a connection the text is fixed whatever was typed, as
    // the "x" row shows, but the button to clear the search depends on the search alone. The
    // search is quoted as typed, so "Fire " keeps its trailing space and even two spaces count as
    // a search.
    struct Case {
        bool connected;
        std::string search;
        std::string text;
        bool clears;
    } cases[] = {
        {false, "", "Connections appear here once the firewall is running.", false},
        {false, "x", "Connections appear here once the firewall is running.", true},
        {true, "Fire ", "No connections match \u201CFire \u201D.", true},
        {true, "  ", "No connections match \u201C  \u201D.", true},
        {true, "", "Nothing has connected in the last five minutes.", false},
    };
    for (const auto& c : cases) {
        const ConnectionsEmptyState e = emptyState(c.connected, c.search);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.actionLabel.has_value(), c.clears);
        if (c.clears) {
            EXPECT_EQ(*e.actionLabel, "Clear search");
        }
    }
}

TEST(ConnectionsView, FixedTextsTakeThePlatformWording) {
    EXPECT_EQ(connectionsSubtitle(),
              "Everything connecting out of, and into, this computer in the last five minutes.");
    EXPECT_EQ(searchShortcutHint(), "Ctrl+K");
    EXPECT_EQ(searchPrompt(), "App, host, address or port");
}

TEST(ConnectionsView, ContextMenuAndCopiedTexts) {
    ConnectionRecord r = fx::record(1, {.direction = FlowDirection::inbound});
    r.appName = "Spotify";
    // Dividers are items of their own with an empty title, so they take up positions: menu[2] is
    // the first divider and menu[3] the entry that blocks the whole direction.
    auto menu = contextMenu(r);
    std::vector<std::string> titles;
    for (const auto& item : menu) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{
                          "Block Spotify \u2192 example.com", "Allow Spotify \u2192 example.com",
                          "", "Block all inbound for Spotify", "", "Copy address",
                          "Copy host name"}));
    EXPECT_EQ(menu[2].action, ConnectionMenuAction::divider);
    EXPECT_EQ(copiedText(r, ConnectionMenuAction::copyAddress), "203.0.113.5:443");
    EXPECT_EQ(copiedText(r, ConnectionMenuAction::copyHostName), "example.com");
    // Only the two copy actions have a text. For the others the result is empty, which is
    // different from an empty string.
    EXPECT_EQ(copiedText(r, ConnectionMenuAction::blockDestination), std::nullopt);

    // Without a host the entry to copy it disappears, leaving 7 - 1 = 6 items, and the titles fall
    // back to the label for an unknown destination. This record keeps the default direction, so
    // menu[3] speaks of outbound.
    ConnectionRecord bare = fx::record(2, {.host = std::nullopt, .address = std::nullopt});
    menu = contextMenu(bare);
    EXPECT_EQ(menu.size(), 6u);  // no "Copy host name"
    EXPECT_EQ(menu[0].title, "Block App 0 \u2192 Unknown destination");
    EXPECT_EQ(menu[3].title, "Block all outbound for App 0");
    // A missing address is copied as a dash and the port is still appended. Once the port is gone
    // as well, the colon goes with it.
    EXPECT_EQ(copiedText(bare, ConnectionMenuAction::copyAddress), "\u2014:443");
    bare.remotePort.reset();
    EXPECT_EQ(copiedText(bare, ConnectionMenuAction::copyAddress), "\u2014");
}

}  // namespace
}  // namespace velmora
