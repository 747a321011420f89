// Byte reports: counts that never go down, the app's totals, the close with its one history
// row, the late route and the maker's component flows.

#include "tests/filter/core/CoreTestSupport.hpp"

namespace velmora {
namespace {


// Reports carry running totals, not increments. Incoming goes from 4000 to 10000, so the app gains
// 6000; outgoing falls from 2500 to 2000, so the record keeps 2500 and the app gains nothing.
TEST_F(CoreTest, StatisticsKeepTheLargerCountsAndAddTheDifferenceToTheApp) {
    auto token = unsignedApp("fetch");
    auto flow = flowTo(token, "198.51.100.1");
    inject(flow);
    core->handleReport(FilterReport{flow, FilterReportEvent::statistics, 4000, 2500});
    const auto key = identityOf(token).key;
    EXPECT_EQ(access->profile(key)->bytesIn, 4000u);
    dispatcher.advance(1);
    core->handleReport(FilterReport{flow, FilterReportEvent::statistics, 10000, 2000});
    auto record = access->record(flow.identifier);
    EXPECT_EQ(record->bytesIn, 10000u);
    EXPECT_EQ(record->bytesOut, 2500u);
    EXPECT_EQ(record->lastActivity, Date{dispatcher.clock().now()});
    EXPECT_FALSE(record->closedAt);
    auto profile = access->profile(key);
    // Adding whole reports instead of differences would give 14000 here.
    EXPECT_EQ(profile->bytesIn, 10000u);
    EXPECT_EQ(profile->bytesOut, 2500u);
}

TEST_F(CoreTest, CloseReportClosesTheRecordAndWritesOneRow) {
    auto flow = flowTo(unsignedApp("scp"), "198.51.100.2");
    inject(flow);
    // The clock moves so that the closing time differs from the start.
    dispatcher.advance(4);
    core->handleReport(FilterReport{flow, FilterReportEvent::flowClosed, 100, 200});
    auto record = access->record(flow.identifier);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->closedAt, Date{dispatcher.clock().now()});
    EXPECT_EQ(record->bytesOut, 200u);
    // A repeated close may still raise the counts, here outgoing from 200 to 300, but it must not
    // write a second history row.
    core->handleReport(FilterReport{flow, FilterReportEvent::flowClosed, 100, 300});
    EXPECT_EQ(access->record(flow.identifier)->bytesOut, 300u);
    EXPECT_EQ(historyConnections(), 1);
}

TEST_F(CoreTest, ReportsThatChangeNothing) {
    auto flow = flowTo(unsignedApp("idle"), "198.51.100.3");
    inject(flow);
    const auto before = access->record(flow.identifier);
    // With the clock moved, a report that merely touched the last activity would already break the
    // comparison with the earlier record.
    dispatcher.advance(2);
    // Four reports to ignore: two event kinds that carry no count updates, a close without a flow,
    // and a close for a flow the core was never given. The last must not create a record either,
    // so one stays live.
    core->handleReport(FilterReport{flow, FilterReportEvent::newFlow, 50, 50});
    core->handleReport(FilterReport{flow, FilterReportEvent::dataDecision, 50, 50});
    core->handleReport(FilterReport{std::nullopt, FilterReportEvent::flowClosed, 1, 1});
    core->handleReport(FilterReport{flowTo(unsignedApp("never"), "198.51.100.4"),
                                    FilterReportEvent::flowClosed, 1, 1});
    EXPECT_EQ(access->record(flow.identifier), before);
    EXPECT_EQ(access->liveCount(), 1u);
}

TEST_F(CoreTest, UnknownRouteIsSettledByTheFirstReportWithALocalAddress) {
    InterfaceSnapshot snapshot;
    snapshot.addressesByInterface = {{"eth0", {"192.0.2.10"}}, {"lo", {"127.0.0.1"}}};
    auto flow = flowTo(unsignedApp("late"), "198.51.100.5");
    // The unspecified address belongs to no interface, so the route cannot be told when the flow
    // starts.
    flow.localEndpoint = HostEndpoint{"0.0.0.0", "0"};
    inject(flow);
    EXPECT_EQ(access->record(flow.identifier)->route, RouteKind::unknown);
    access->setInterfaces(snapshot, VPNLinkState::disconnected);
    // The flow keeps its identifier and now has an address listed under eth0. The report is
    // matched to the existing record, which takes over the address and settles on the direct
    // route.
    flow.localEndpoint = HostEndpoint{"192.0.2.10", "50000"};
    core->handleReport(FilterReport{flow, FilterReportEvent::statistics, 1, 1});
    auto record = access->record(flow.identifier);
    EXPECT_EQ(record->localAddress, "192.0.2.10");
    EXPECT_EQ(record->route, RouteKind::direct);
}

TEST_F(CoreTest, ClosingTheLastTunnelFlowLeavesNoOpenComponentFlow) {
    auto tunnel = makerApp("net.velmoravpn.vpn.tunnel",
                           "/Applications/VelmoraVPN.app/Contents/PlugIns/Tunnel.appex/T");
    auto flow = flowTo(tunnel, "93.184.216.34");
    inject(flow);
    EXPECT_EQ(access->component("net.velmoravpn.vpn.tunnel")->openFlows, 1);
    core->handleReport(FilterReport{flow, FilterReportEvent::flowClosed, 1, 1});
    EXPECT_EQ(access->component("net.velmoravpn.vpn.tunnel")->openFlows, 0);
    // The count of open flows is already 0, and a repeated close must not take it to -1.
    core->handleReport(FilterReport{flow, FilterReportEvent::flowClosed, 1, 1});
    EXPECT_EQ(access->component("net.velmoravpn.vpn.tunnel")->openFlows, 0);
}

}  // namespace
}  // namespace velmora
