// Live destinations: which records take part in the five-minute window, how they fold into
// groups and rank, and the texts of a group's row.
#include <gtest/gtest.h>

#include "app/screens/activity/DestinationGroups.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// Folds fixture records into destination groups and checks which records count, how they add up,
// how the groups rank and what their rows say. Records owns the state: add() fills it and groups()
// passes it to groupDestinations() with fx::kNow as the current time, so ages are exact and do not
// depend on the clock. The tests of the row texts skip that step and take a hand-filled group from
// groupOfApps().
struct Records {
    AppState state = AppState::initial(fx::kNow);
    std::uint64_t next = 0;

    // The running number gives each record its own id, so records with equal options add up in the
    // map and do not replace one another.
    ConnectionRecord& add(const fx::RecordOptions& o = {}) {
        ConnectionRecord r = fx::record(next++, o);
        return state.connections[r.id] = r;
    }
    // The default limit is well above the number of groups these tests create, so a list is cut
    // only where a test passes a limit of its own.
    std::vector<DestinationGroup> groups(std::optional<FlowDirection> filter = std::nullopt,
                                         std::size_t limit = 100) const {
        return groupDestinations(state, filter, limit, fx::kNow);
    }
};

TEST(DestinationGroups, TheFiveMinuteWindow) {
    struct Case {
        const char* what;
        double age;
        bool closed;
        Verdict verdict;
        bool counted;
    };
    // Age matters only for records that are closed or blocked, and the limit is inclusive: 300
    // seconds still count, 300.001 do not. An open record that is pending or allowed counts
    // however long it has been quiet. A blocked one expires even though it was never marked
    // closed.
    const Case cases[] = {
        {"closed, exactly 300 s ago", 300, true, Verdict::allowed, true},
        {"closed, a moment older", 300.001, true, Verdict::allowed, false},
        {"blocked, exactly 300 s ago", 300, false, Verdict::blocked, true},
        {"open and blocked, older", 301, false, Verdict::blocked, false},
        {"open and pending, quiet for an hour", 3600, false, Verdict::pending, true},
        {"open and allowed, quiet for an hour", 3600, false, Verdict::allowed, true},
        {"closed yesterday", 86400, true, Verdict::allowed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Records r;
        // A fresh Records per case holds this record alone, so one group means that it was counted
        // and none that it was not.
        r.add({.verdict = c.verdict, .closed = c.closed, .lastActivity = fx::kNow - c.age});
        EXPECT_EQ(r.groups().size(), c.counted ? 1u : 0u);
    }
    EXPECT_TRUE(Records{}.groups().empty()) << "no live records";
}

TEST(DestinationGroups, FoldsRecordsOfOneDirectionAndDestination) {
    Records r;
    const Date earlier = fx::kNow - 20;
    r.add({.app = 1, .bytesIn = 100, .bytesOut = 10, .lastActivity = earlier});
    r.add({.app = 1, .verdict = Verdict::blocked, .bytesIn = 5, .lastActivity = fx::kNow});
    r.add({.app = 1, .bytesOut = 1, .lastActivity = earlier});
    // This record has the same host as the three before it, so the direction alone separates the
    // groups. Its 7 bytes also rank it behind them, which is why the outbound group is expected
    // first.
    r.add({.app = 2, .direction = FlowDirection::inbound, .bytesIn = 7});

    auto groups = r.groups();
    ASSERT_EQ(groups.size(), 2u);
    const DestinationGroup& out = groups[0];
    EXPECT_EQ(out.id(), "outbound|example.com");
    EXPECT_EQ(out.destination, "example.com");
    EXPECT_EQ(out.connections, 3);
    EXPECT_EQ(out.blocked, 1);
    // Both directions of traffic are added up over the three records, the blocked one included:
    // 100 + 10 + 5 + 1 = 116.
    EXPECT_EQ(out.bytes, 116u);
    ASSERT_EQ(out.apps.size(), 1u) << "one entry per app";
    EXPECT_EQ(out.apps[0].appName, "App 1");
    // The latest time comes from the second of the three records, so taking the time of the first
    // or of the last one added would fail.
    EXPECT_EQ(out.lastActivity, fx::kNow) << "the latest activity of the group";
    EXPECT_EQ(out.scope, NetScope::internet);
    EXPECT_EQ(groups[1].id(), "inbound|example.com") << "the same host inbound is a group of its own";

    auto inbound = r.groups(FlowDirection::inbound);
    ASSERT_EQ(inbound.size(), 1u);
    EXPECT_EQ(inbound[0].direction, FlowDirection::inbound);
}

TEST(DestinationGroups, DestinationFallsBackToAddressThenUnknown) {
    Records r;
    r.add({.host = std::nullopt, .address = std::string("198.51.100.7")});
    // An empty host counts as missing, just like an absent one. This record and the next therefore
    // share the fallback label, and three records give two groups.
    r.add({.host = std::string(""), .address = std::nullopt});
    r.add({.host = std::nullopt, .address = std::nullopt});
    auto groups = r.groups();
    ASSERT_EQ(groups.size(), 2u);
    std::vector<std::string> ids{groups[0].id(), groups[1].id()};
    // The order of the groups is not the subject here, so sorting the ids keeps the ranking rules
    // out of the comparison.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"outbound|198.51.100.7",
                                             "outbound|Unknown destination"}));
}

TEST(DestinationGroups, RanksByBytesThenConnectionsAndCuts) {
    Records r;
    // The totals are 5,000,000 for quiet-download, 4 x 10 = 40 for busy-small and 20 for both
    // equal ones. That tie goes to equal-two, which has two connections against one, although
    // equal-one was added first.
    r.add({.host = std::string("quiet-download"), .bytesIn = 5'000'000});
    for (int i = 0; i < 4; ++i) r.add({.host = std::string("busy-small"), .bytesIn = 10});
    r.add({.host = std::string("equal-one"), .bytesIn = 20});
    r.add({.host = std::string("equal-two"), .bytesIn = 10});
    r.add({.host = std::string("equal-two"), .bytesIn = 10});

    auto groups = r.groups();
    std::vector<std::string> order;
    for (const auto& g : groups) order.push_back(g.destination);
    EXPECT_EQ(order, (std::vector<std::string>{"quiet-download", "busy-small", "equal-two",
                                               "equal-one"}));
    // The limit is an upper bound: 2 cuts the list, 0 leaves nothing, and 50 returns the four
    // groups there are.
    EXPECT_EQ(r.groups(std::nullopt, 2).size(), 2u);
    EXPECT_TRUE(r.groups(std::nullopt, 0).empty());
    EXPECT_EQ(r.groups(std::nullopt, 50).size(), 4u);
}

// The connection count is fixed at 12 and does not follow from the number of apps. Bytes, blocked
// count and direction keep their defaults, and the tests set them where they matter.
DestinationGroup groupOfApps(std::size_t apps) {
    DestinationGroup g;
    g.destination = "example.com";
    g.connections = 12;
    g.scope = NetScope::localNetwork;
    for (std::size_t i = 0; i < apps; ++i) g.apps.push_back(fx::record(i, {.app = i}));
    return g;
}

TEST(DestinationGroups, RowTexts) {
    EXPECT_EQ(destinationDetailLine(groupOfApps(1)), "App 0 · Local network · 12 conn.");
    EXPECT_EQ(destinationDetailLine(groupOfApps(2)), "App 0, App 1 · Local network · 12 conn.");
    // At most two app names are written out and the rest become a number: 3 - 2 gives +1, and five
    // apps give +3.
    EXPECT_EQ(destinationDetailLine(groupOfApps(3)), "App 0, App 1 +1 · Local network · 12 conn.");
    EXPECT_EQ(destinationDetailLine(groupOfApps(5)), "App 0, App 1 +3 · Local network · 12 conn.");

    DestinationGroup g = groupOfApps(1);
    g.connections = 1234;
    EXPECT_EQ(destinationDetailLine(g), "App 0 · Local network · 1234 conn.") << "no grouping";
    EXPECT_EQ(destinationTraffic(g), (DestinationTraffic{"0 B", false}));
    EXPECT_EQ(signalDestinationData(g), (DestinationTraffic{"0 B", false}));
    g.bytes = 1'500'000;
    EXPECT_EQ(destinationTraffic(g), (DestinationTraffic{"1.5 MB", false}));
    // The 1,500,000 bytes stay set, so the blocked count has to win over them. The flag next to
    // the text turns true at the same time.
    g.blocked = 1;
    EXPECT_EQ(destinationTraffic(g), (DestinationTraffic{"1 blocked", true}))
        << "a group with anything blocked never shows its bytes";
    EXPECT_EQ(signalDestinationData(g), (DestinationTraffic{"BLK", true}));

    // The accessibility label puts the direction and the destination in front of the same detail
    // line that the row shows, so a change to that line changes both.
    g.direction = FlowDirection::inbound;
    EXPECT_EQ(destinationAccessibilityLabel(g),
              "Inbound example.com, App 0 · Local network · 1234 conn.");
    EXPECT_EQ(directionMark(g.direction), "IN");
    EXPECT_EQ(directionMark(FlowDirection::outbound), "OUT");
}

TEST(DestinationGroups, ScopeLabels) {
    // The scope's label is checked through the whole detail line, where it stands between the app
    // names and the connection count.
    const std::pair<NetScope, const char*> cases[] = {
        {NetScope::internet, "Internet"},         {NetScope::localNetwork, "Local network"},
        {NetScope::loopback, "This computer"},    {NetScope::multicast, "Local broadcast"},
        {NetScope::unknown, "Unknown"},
    };
    for (auto [scope, text] : cases) {
        DestinationGroup g = groupOfApps(1);
        g.scope = scope;
        EXPECT_EQ(destinationDetailLine(g), std::string("App 0 · ") + text + " · 12 conn.");
    }
}

}  // namespace
}  // namespace velmora
