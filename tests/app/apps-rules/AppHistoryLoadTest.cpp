// The app detail's history load: its two queries, what lands, the generation guard that drops
// the replies of an older load, and the fallbacks of an unreachable service.
#include <gtest/gtest.h>

#include "app/screens/apps-rules/AppHistoryLoad.hpp"
#include "support/FakeFilterLink.hpp"

namespace velmora {
namespace {

using testing::FakeFilterLink;

// The link is declared before the loader that refers to it, and members are destroyed in reverse
// order, so the link outlives the loader.
struct Loader {
    Loader() {
        // Connected before the load starts, so that queries wait in link.queries for the test to
        // answer. On an unconnected link they would fall back at once.
        link.connect();
        load = std::make_unique<AppHistoryLoad>(link);
    }
    void start(HistoryWindow window) {
        // Each landing is appended, so the tests can see how often a load delivered as well as
        // what it delivered.
        load->start("team:T:app", window, [this](AppHistoryFigures f) { landed.push_back(f); });
    }
    FakeFilterLink link;
    std::unique_ptr<AppHistoryLoad> load;
    std::vector<AppHistoryFigures> landed;
};

HistoryResult totals(std::int64_t connections) {
    HistoryResult r;
    AppTotal t;
    t.connections = connections;
    // Two entries although the load asks for one: the figures must hold a single total even if the
    // reply brings more.
    r.appTotals = {t, t};
    return r;
}

HistoryResult destinations(std::vector<std::string> names) {
    HistoryResult r;
    for (auto& name : names) {
        DestinationTotal d;
        d.destination = std::move(name);
        r.destinations.push_back(d);
    }
    return r;
}

// Answers the waiting query with this kind and window.
void reply(FakeFilterLink& link, HistoryQuery::Kind kind, HistoryWindow window,
           HistoryResult result) {
    for (auto it = link.queries.begin(); it != link.queries.end(); ++it) {
        // Matching by kind and window instead of position lets a test answer the queries in
        // whatever order it wants to examine.
        if (it->query.kind != kind || it->query.window != window) continue;
        // The call is moved out and erased before it is answered, because the reply runs the
        // loader's code. The erase also invalidates the iterator, so the loop must end here.
        auto call = std::move(*it);
        link.queries.erase(it);
        call.reply(std::move(result));
        return;
    }
    ADD_FAILURE() << "no such query";
}

TEST(AppHistoryLoad, AsksForOneTotalAndTwoHundredDestinationsTogether) {
    Loader l;
    l.start(HistoryWindow::week);
    // Both queries go out from start() itself, neither waiting for the other. The size is asserted
    // because the next lines index into the list.
    ASSERT_EQ(l.link.queries.size(), 2u);
    const HistoryQuery& first = l.link.queries[0].query;
    const HistoryQuery& second = l.link.queries[1].query;
    EXPECT_EQ(first.kind, HistoryQuery::Kind::appTotals);
    EXPECT_EQ(first.limit, 1);
    EXPECT_EQ(second.kind, HistoryQuery::Kind::destinations);
    EXPECT_EQ(second.limit, 200);
    for (const HistoryQuery& q : {first, second}) {
        EXPECT_EQ(q.window, HistoryWindow::week);
        EXPECT_EQ(q.appKey, "team:T:app");
        // The figures cover all of the app's traffic, so neither query may carry a filter.
        EXPECT_FALSE(q.onlyBlocked || q.onlyKillSwitch || q.direction || q.search);
    }
    EXPECT_TRUE(l.load->loading());
}

TEST(AppHistoryLoad, LandsOnceBothRepliesAreIn) {
    Loader l;
    l.start(HistoryWindow::day);
    reply(l.link, HistoryQuery::Kind::destinations, HistoryWindow::day,
          destinations({"b.example", "a.example"}));
    // One reply alone must not land: the tiles and the list would otherwise show figures from
    // different loads. The loader keeps the first part and stays loading until the second arrives.
    EXPECT_TRUE(l.landed.empty());
    EXPECT_TRUE(l.load->loading());
    reply(l.link, HistoryQuery::Kind::appTotals, HistoryWindow::day, totals(7));
    ASSERT_EQ(l.landed.size(), 1u);
    ASSERT_TRUE(l.landed[0].totals);
    EXPECT_EQ(l.landed[0].totals->connections, 7);
    ASSERT_EQ(l.landed[0].destinations.size(), 2u);
    EXPECT_EQ(l.landed[0].destinations[0].destination, "b.example");  // the service's order
    EXPECT_FALSE(l.load->loading());
}

TEST(AppHistoryLoad, RepliesOfAnOlderLoadAreDropped) {
    // In either order of arrival only the newest window's figures land.
    for (bool olderLast : {true, false}) {
        SCOPED_TRACE(olderLast ? "older replies last" : "older replies first");
        Loader l;
        l.start(HistoryWindow::day);
        // Started while the day's two queries still wait, so four are now pending and the first
        // pair is out of date.
        l.start(HistoryWindow::month);
        auto older = [&] {
            reply(l.link, HistoryQuery::Kind::appTotals, HistoryWindow::day, totals(1));
            reply(l.link, HistoryQuery::Kind::destinations, HistoryWindow::day,
                  destinations({"day.example"}));
        };
        if (!olderLast) older();
        // In the "older first" round both of the day's replies are already in, enough to complete
        // a load. They must neither land nor end the loading of the month.
        EXPECT_TRUE(l.landed.empty());
        EXPECT_TRUE(l.load->loading());
        reply(l.link, HistoryQuery::Kind::appTotals, HistoryWindow::month, totals(30));
        reply(l.link, HistoryQuery::Kind::destinations, HistoryWindow::month,
              destinations({"month.example"}));
        if (olderLast) older();
        // In the other round the day's replies come after the month has landed, and must not add a
        // second landing or replace the figures.
        ASSERT_EQ(l.landed.size(), 1u);
        EXPECT_EQ(l.landed[0].totals->connections, 30);
        EXPECT_EQ(l.landed[0].destinations[0].destination, "month.example");
        EXPECT_FALSE(l.load->loading());
        // Each start raises the generation by one. A reply belongs to the generation it was asked
        // under and counts only while that is still the current one.
        EXPECT_EQ(l.load->generation(), 2u);
    }
}

TEST(AppHistoryLoad, NothingLandsOnceTheLoaderIsGone) {
    Loader l;
    l.start(HistoryWindow::day);
    // Destroyed with two queries still pending. Their callbacks outlive the loader in the link, so
    // they must notice that it is gone before touching it.
    l.load.reset();
    l.link.failPending();
    EXPECT_TRUE(l.landed.empty());
}

TEST(AppHistoryLoad, AnUnreachableServiceEndsTheLoadEmpty) {
    FakeFilterLink link;  // never connected: every query falls back at once
    AppHistoryLoad load(link);
    std::vector<AppHistoryFigures> landed;
    load.start("team:T:app", HistoryWindow::day,
               [&](AppHistoryFigures f) { landed.push_back(f); });
    // No reply or run is needed: the fallbacks arrive during start(), so the load has to be ready
    // for answers before it sends its queries. It still lands once, with no totals and no
    // destinations, so the screen doesn't stay at "Loading…".
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_FALSE(landed[0].totals);
    EXPECT_TRUE(landed[0].destinations.empty());
    EXPECT_FALSE(load.loading());
}

}  // namespace
}  // namespace velmora
