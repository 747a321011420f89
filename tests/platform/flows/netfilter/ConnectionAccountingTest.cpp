// Byte reports from conntrack's counters, with listings of its table made up by hand.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

#include "platform/flows/netfilter/ConnectionAccounting.hpp"

namespace velmora {
namespace {

PacketTuple tupleTo(std::uint16_t port) {
    PacketTuple t;
    t.family = AF_INET;
    t.protocol = IPPROTO_TCP;
    t.source = {192, 0, 2, 10};
    t.destination = {192, 0, 2, 1};
    t.sourcePort = 50000;
    t.destinationPort = port;
    return t;
}

FilterFlow flowOf(FlowSocketDirection direction) {
    FilterFlow flow;
    flow.identifier = FlowIdentifier::random();
    flow.isSocketFlow = true;
    flow.direction = direction;
    return flow;
}

struct Expected {
    const FilterFlow* flow;
    FilterReportEvent event;
    std::uint64_t in;
    std::uint64_t out;
};

void expectReports(std::vector<FilterReport> got, std::vector<Expected> want, const char* where) {
    ASSERT_EQ(got.size(), want.size()) << where;
    for (const Expected& w : want) {
        auto it = std::find_if(got.begin(), got.end(), [&](const FilterReport& r) {
            return r.flow && r.flow->identifier == w.flow->identifier;
        });
        ASSERT_NE(it, got.end()) << where;
        EXPECT_EQ(it->flow, *w.flow) << where;
        EXPECT_EQ(it->event, w.event) << where;
        EXPECT_EQ(it->bytesInboundCount, w.in) << where;
        EXPECT_EQ(it->bytesOutboundCount, w.out) << where;
    }
}

constexpr auto kStatistics = FilterReportEvent::statistics;
constexpr auto kClosed = FilterReportEvent::flowClosed;

TEST(ConnectionAccounting, ListingsReportGrowthAndTheEndReportsOnceWithTheLargerCounts) {
    ConnectionAccounting accounting;
    EXPECT_TRUE(accounting.empty());
    FilterFlow out = flowOf(FlowSocketDirection::outbound);
    FilterFlow in = flowOf(FlowSocketDirection::inbound);
    EXPECT_TRUE(accounting.track(tupleTo(1), out).empty());
    EXPECT_TRUE(accounting.track(tupleTo(2), in).empty());

    // The original direction is the flow's own: sent bytes for an outgoing flow, received for
    // an incoming one. An untracked connection is ignored.
    std::vector<ConnectionCounters> table = {
        {tupleTo(1), 100, 200}, {tupleTo(2), 50, 60}, {tupleTo(3), 7, 7}};
    expectReports(accounting.statistics(table),
                  {{&out, kStatistics, 200, 100}, {&in, kStatistics, 50, 60}}, "first listing");
    expectReports(accounting.statistics(table), {}, "no growth");
    expectReports(accounting.statistics({{tupleTo(1), 90, 210}}), {{&out, kStatistics, 210, 100}},
                  "one direction grew");

    auto closed = accounting.ended({tupleTo(1), 80, 300});
    ASSERT_TRUE(closed);
    expectReports({*closed}, {{&out, kClosed, 300, 100}}, "end");
    EXPECT_FALSE(accounting.ended({tupleTo(1), 500, 500})) << "a second end";
    EXPECT_FALSE(accounting.ended({tupleTo(3), 1, 1})) << "never tracked";
    expectReports(accounting.statistics(table), {}, "after the end");
    EXPECT_FALSE(accounting.empty());

    accounting.clear();
    EXPECT_TRUE(accounting.empty());
    EXPECT_FALSE(accounting.ended({tupleTo(2), 1, 1}));
}

TEST(ConnectionAccounting, AfterLostEventsTheTableClosesEveryFlowThatLeftItExactlyOnce) {
    ConnectionAccounting accounting;
    FilterFlow reported = flowOf(FlowSocketDirection::outbound);  // has counts from a listing
    FilterFlow silent = flowOf(FlowSocketDirection::outbound);    // never listed
    FilterFlow running = flowOf(FlowSocketDirection::inbound);    // still in the table
    FilterFlow late = flowOf(FlowSocketDirection::outbound);      // tracked after the mark
    accounting.track(tupleTo(1), reported);
    accounting.track(tupleTo(2), silent);
    accounting.track(tupleTo(3), running);
    accounting.statistics({{tupleTo(1), 10, 20}});
    const std::uint64_t mark = accounting.mark();
    accounting.track(tupleTo(4), late);

    expectReports(
        accounting.resynchronise({{tupleTo(3), 5, 6}, {tupleTo(9), 1, 1}}, mark),
        {{&reported, kClosed, 20, 10}, {&silent, kClosed, 0, 0}, {&running, kStatistics, 5, 6}},
        "resynchronised");
    // End events still on their way for the closed flows change nothing; the others close
    // as usual.
    EXPECT_FALSE(accounting.ended({tupleTo(1), 30, 40}));
    EXPECT_FALSE(accounting.ended({tupleTo(2), 30, 40}));
    expectReports(accounting.resynchronise({{tupleTo(3), 5, 6}}, mark), {},
                  "the same listing again");
    auto runningEnd = accounting.ended({tupleTo(3), 8, 9});
    auto lateEnd = accounting.ended({tupleTo(4), 3, 4});
    ASSERT_TRUE(runningEnd && lateEnd);
    expectReports({*runningEnd, *lateEnd}, {{&running, kClosed, 8, 9}, {&late, kClosed, 4, 3}},
                  "ends");
    EXPECT_TRUE(accounting.empty());
}

TEST(ConnectionAccounting, ANewConnectionOnATrackedTupleClosesTheOldFlow) {
    // Without conntrack's ids nothing tells the two connections apart.
    ConnectionAccounting accounting;
    FilterFlow first = flowOf(FlowSocketDirection::outbound);
    FilterFlow second = flowOf(FlowSocketDirection::outbound);
    accounting.track(tupleTo(1), first);
    accounting.statistics({{tupleTo(1), 10, 20}});
    expectReports(accounting.track(tupleTo(1), second), {{&first, kClosed, 20, 10}},
                  "replaced");
    auto end = accounting.ended({tupleTo(1), 3, 4});
    ASSERT_TRUE(end);
    expectReports({*end}, {{&second, kClosed, 4, 3}}, "the new one's end");
}

TEST(ConnectionAccounting, ConntrackIdsKeepAnOldConnectionsLateEndOffTheNewFlowOfItsTuple) {
    // The old connection on the tuple ended, the new one was tracked, and only then does the
    // old one's end come in (or get lost): each flow closes with its own connection's counts.
    struct Case {
        const char* name;
        bool oldEndLost;
    };
    for (Case c : {Case{"late end", false}, Case{"end lost", true}}) {
        SCOPED_TRACE(c.name);
        ConnectionAccounting accounting;
        FilterFlow old = flowOf(FlowSocketDirection::outbound);
        FilterFlow next = flowOf(FlowSocketDirection::outbound);
        EXPECT_TRUE(accounting.track(tupleTo(1), old, 0xA).empty());
        accounting.statistics({{tupleTo(1), 10, 20, std::nullopt, 0xA}});
        const std::uint64_t mark = accounting.mark();
        EXPECT_TRUE(accounting.track(tupleTo(1), next, 0xB).empty()) << "the old one waits";
        if (c.oldEndLost) {
            // The listing shows only the new connection on the tuple.
            expectReports(accounting.resynchronise({{tupleTo(1), 5, 6, std::nullopt, 0xB}}, mark),
                          {{&old, kClosed, 20, 10}, {&next, kStatistics, 6, 5}},
                          "resynchronised");
            expectReports(accounting.statistics({{tupleTo(1), 7, 8, std::nullopt, 0xB}}),
                          {{&next, kStatistics, 8, 7}}, "the new one's counts");
        } else {
            auto end = accounting.ended({tupleTo(1), 30, 40, std::nullopt, 0xA});
            ASSERT_TRUE(end);
            expectReports({*end}, {{&old, kClosed, 40, 30}}, "the old one's end");
        }
        EXPECT_FALSE(accounting.ended({tupleTo(1), 30, 40, std::nullopt, 0xA})) << "again";
        auto end = accounting.ended({tupleTo(1), 50, 60, std::nullopt, 0xB});
        ASSERT_TRUE(end);
        expectReports({*end}, {{&next, kClosed, 60, 50}}, "the new one's end");
        EXPECT_TRUE(accounting.empty());
    }
    // Only the new connection's id known: the old flow still waits, and the end event that is
    // not the new one's is its own.
    {
        ConnectionAccounting accounting;
        FilterFlow old = flowOf(FlowSocketDirection::outbound);
        FilterFlow next = flowOf(FlowSocketDirection::outbound);
        accounting.track(tupleTo(3), old);
        EXPECT_TRUE(accounting.tracks(tupleTo(3)));
        EXPECT_TRUE(accounting.track(tupleTo(3), next, 0xB).empty());
        auto end = accounting.ended({tupleTo(3), 30, 40, std::nullopt, 0xA});
        ASSERT_TRUE(end);
        expectReports({*end}, {{&old, kClosed, 40, 30}}, "the old one's end, id unknown");
        end = accounting.ended({tupleTo(3), 50, 60, std::nullopt, 0xB});
        ASSERT_TRUE(end);
        expectReports({*end}, {{&next, kClosed, 60, 50}}, "the new one's end");
        EXPECT_FALSE(accounting.tracks(tupleTo(3)));
    }
    // The new connection's entry took the old one's memory and so its id; only the start
    // times tell them apart. The old flow's own id was never asked for.
    {
        ConnectionAccounting accounting;
        FilterFlow old = flowOf(FlowSocketDirection::outbound);
        FilterFlow next = flowOf(FlowSocketDirection::outbound);
        accounting.track(tupleTo(4), old);
        EXPECT_TRUE(accounting.track(tupleTo(4), next, 0xA, 2000).empty());
        auto end = accounting.ended({tupleTo(4), 30, 40, std::nullopt, 0xA, 1000});
        ASSERT_TRUE(end);
        expectReports({*end}, {{&old, kClosed, 40, 30}}, "the old one's end, same id");
        end = accounting.ended({tupleTo(4), 50, 60, std::nullopt, 0xA, 2000});
        ASSERT_TRUE(end);
        expectReports({*end}, {{&next, kClosed, 60, 50}}, "the new one's end");
        // A same start and id is one entry: the flow tracked again under it replaces the old.
        accounting.track(tupleTo(4), old, 0xA, 3000);
        expectReports(accounting.track(tupleTo(4), next, 0xA, 3000), {{&old, kClosed, 0, 0}},
                      "same entry");
    }
    // The same id on the tuple again: the kernel's entry was made anew, the old flow ends.
    ConnectionAccounting accounting;
    FilterFlow first = flowOf(FlowSocketDirection::outbound);
    FilterFlow second = flowOf(FlowSocketDirection::outbound);
    accounting.track(tupleTo(2), first, 7);
    expectReports(accounting.track(tupleTo(2), second, 7), {{&first, kClosed, 0, 0}}, "same id");
}

TEST(ConnectionAccounting, AFlowTrackedUnderItsRedirectedFormIsFoundByIt) {
    // Redirected to a local listener: the queued packet showed the rewritten destination only.
    ConnectionAccounting accounting;
    FilterFlow flow = flowOf(FlowSocketDirection::outbound);
    PacketTuple redirected = tupleTo(5353);
    redirected.destination = {127, 0, 0, 1};
    ConnectionCounters connection{tupleTo(53), 40, 60, redirected};
    EXPECT_TRUE(accounting.track(redirected, flow).empty());
    std::uint64_t mark = accounting.mark();
    // Listed under its original tuple, it is still running: statistics, no close.
    expectReports(accounting.resynchronise({connection}, mark), {{&flow, kStatistics, 60, 40}},
                  "listed");
    connection.originalBytes = 45;
    auto closed = accounting.ended(connection);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->event, kClosed);
    EXPECT_EQ(closed->bytesOutboundCount, 45u);
    EXPECT_TRUE(accounting.empty());
}

TEST(ConnectionAccounting, OnlyANewConnectionTheIdCannotTellFromATrackedFlowNeedsItsStartTime) {
    ConnectionAccounting accounting;
    EXPECT_FALSE(accounting.needsStartTime(tupleTo(1), 0xA)) << "nothing tracked";
    EXPECT_FALSE(accounting.needsStartTime(tupleTo(1), std::nullopt)) << "nothing tracked";
    accounting.track(tupleTo(1), flowOf(FlowSocketDirection::outbound), 0xA);
    accounting.track(tupleTo(2), flowOf(FlowSocketDirection::outbound));
    struct Case {
        std::uint16_t port;
        std::optional<std::uint32_t> id;
        bool needed;
    };
    for (const Case& c : {Case{1, 0xB, false}, Case{1, 0xA, true}, Case{1, std::nullopt, true},
                          Case{2, 0xB, true}, Case{3, 0xA, false}})
        EXPECT_EQ(accounting.needsStartTime(tupleTo(c.port), c.id), c.needed)
            << "port " << c.port << " id " << c.id.value_or(0);
}

}  // namespace
}  // namespace velmora
