/*
 * Drives a VPNMonitor with in-memory sources and a manual clock and checks when it reports and
 * what its snapshots hold. Timers and path changes lead to a refresh on the monitor's queue, which
 * builds a new snapshot from the store and the interface addresses and calls onChange if it
 * differs in a way that matters. Nothing runs until the dispatcher is told to, so each test
 * changes a source, advances time or drains the queue, and then counts the reports. The last test
 * needs no monitor and checks how tunnel addresses are picked from a snapshot.
 */
#include <gtest/gtest.h>

#include "filter/identity/VPNMonitor.hpp"
#include "platform/base/ManualDispatcher.hpp"

namespace velmora {
namespace {

using nlohmann::json;

class VPNMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        NetworkServices services;
        // Remembers the name asked for and looks at storeOpens only when it is called, so a test
        // can change the flag after SetUp.
        services.openStore = [this](const std::string& name) -> std::shared_ptr<DynamicStore> {
            openedAs = name;
            return storeOpens ? store : nullptr;
        };
        services.addresses = addresses;
        services.pathMonitor = path;
        monitor = VPNMonitor::make(dispatcher, services);
        // Set before start(), so that the first report is not missed.
        monitor->onChange = [this](const InterfaceSnapshot& s) { reports.push_back(s); };
    }
    // Runs the work that is due at once; the later timed refreshes wait until a test advances the
    // clock.
    void startAndSettle() {
        monitor->start();
        dispatcher.runUntilIdle();
    }
    void primary(const std::string& interfaceName, const std::string& service) {
        store->set("State:/Network/Global/IPv4",
                   json{{"PrimaryInterface", interfaceName}, {"PrimaryService", service}});
    }

    // Declared first and therefore destroyed last, after the monitor that was made with it.
    ManualDispatcher dispatcher;
    std::shared_ptr<InMemoryDynamicStore> store = std::make_shared<InMemoryDynamicStore>();
    std::shared_ptr<InMemoryInterfaceAddresses> addresses =
        std::make_shared<InMemoryInterfaceAddresses>();
    std::shared_ptr<InMemoryPathMonitor> path = std::make_shared<InMemoryPathMonitor>();
    bool storeOpens = true;
    std::string openedAs;
    std::shared_ptr<VPNMonitor> monitor;
    std::vector<InterfaceSnapshot> reports;
};

TEST_F(VPNMonitorTest, RefreshesAtOnceAfterOneSecondAndEveryFiveSeconds) {
    addresses->set(std::vector<InterfaceAddress>{{"eth0", "192.168.1.20"}});
    startAndSettle();
    EXPECT_EQ(openedAs, "net.velmoravpn.firewall");
    ASSERT_EQ(reports.size(), 1u);  // the immediate refresh finds something new
    EXPECT_EQ(monitor->queue().label(), "net.velmoravpn.firewall.vpnmonitor");

    addresses->set(std::vector<InterfaceAddress>{{"eth0", "192.168.1.21"}});
    // The second refresh is due at 1.0 s, so nothing may be seen at 0.9 s.
    dispatcher.advance(0.9);
    EXPECT_EQ(reports.size(), 1u);
    dispatcher.advance(0.1);
    EXPECT_EQ(reports.size(), 2u);

    addresses->set(std::vector<InterfaceAddress>{{"eth0", "192.168.1.22"}});
    // The five seconds count from the refresh at 1.0 s: the clock now stands at 5.9 s, and the
    // next one comes at 6.0 s.
    dispatcher.advance(4.9);
    EXPECT_EQ(reports.size(), 2u);
    dispatcher.advance(0.1);
    EXPECT_EQ(reports.size(), 3u);
    // About ten more refreshes run in this time, and none of them may repeat the unchanged state.
    dispatcher.advance(50);  // nothing changed: nothing reported
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(VPNMonitorTest, PathChangesRefreshOnTheQueue) {
    startAndSettle();
    EXPECT_TRUE(reports.empty());  // nothing found yet: the same as the empty snapshot
    primary("wg0", "wg0");
    path->pathChanged();
    EXPECT_TRUE(reports.empty());  // not yet: the refresh waits on the monitor's queue
    dispatcher.runUntilIdle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].primaryInterface, "wg0");
}

TEST_F(VPNMonitorTest, PrimaryServiceAloneIsNotAChangeButIsKept) {
    primary("eth0", "S1");
    startAndSettle();
    ASSERT_EQ(reports.size(), 1u);
    primary("eth0", "S2");
    // The refresh is queued, like those from the timer and the path monitor, instead of being
    // called directly from the test.
    monitor->queue().async([m = monitor] { m->refresh(); });
    dispatcher.runUntilIdle();
    EXPECT_EQ(reports.size(), 1u);
    // The current snapshot is replaced even though nothing is reported, so a reader still sees the
    // new service.
    EXPECT_EQ(monitor->currentSnapshot().primaryService, "S2");
}

TEST_F(VPNMonitorTest, GlobalStateFallsBackToIPv6AndNamesTheService) {
    // The IPv4 entry has a service but no interface and is passed over as a whole: the result
    // takes S6 from the IPv6 entry and does not mix in S4.
    store->set("State:/Network/Global/IPv4", json{{"PrimaryService", "S4"}});
    store->set("State:/Network/Global/IPv6",
               json{{"PrimaryInterface", "wg1"}, {"PrimaryService", "S6"}});
    // The service exists but has no name, so the search moves on to its interface, where the
    // subtype is the last resort.
    store->set("Setup:/Network/Service/S6", json::object());
    store->set("Setup:/Network/Service/S6/Interface", json{{"SubType", "wireguard"}});
    startAndSettle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].primaryInterface, "wg1");
    EXPECT_EQ(reports[0].primaryService, "S6");
    EXPECT_EQ(reports[0].serviceName, "wireguard");

    // A user-defined name wins, first on the service and then on its interface.
    store->set("Setup:/Network/Service/S6/Interface",
               json{{"SubType", "wireguard"}, {"UserDefinedName", "Tunnel"}});
    monitor->queue().async([m = monitor] { m->refresh(); });
    dispatcher.runUntilIdle();
    EXPECT_EQ(monitor->currentSnapshot().serviceName, "Tunnel");
    store->set("Setup:/Network/Service/S6", json{{"UserDefinedName", "VelmoraVPN"}});
    monitor->queue().async([m = monitor] { m->refresh(); });
    dispatcher.runUntilIdle();
    EXPECT_EQ(monitor->currentSnapshot().serviceName, "VelmoraVPN");
    // One report each for "wireguard", "Tunnel" and "VelmoraVPN": unlike the service id, a changed
    // service name does count as a change.
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(VPNMonitorTest, WithoutAStoreOnlyAddressesAreSeen) {
    storeOpens = false;
    // The zone suffix after the percent sign is cut off, and the addresses of one interface keep
    // the order in which they were listed.
    addresses->set(std::vector<InterfaceAddress>{
        {"eth0", "fe80::1%eth0"}, {"eth0", "10.0.0.5"}, {"lo", "127.0.0.1"}});
    startAndSettle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].primaryInterface || reports[0].physical);
    EXPECT_EQ(reports[0].addressesByInterface.at("eth0"),
              (std::vector<std::string>{"fe80::1", "10.0.0.5"}));

    addresses->set(std::nullopt);  // a failed listing leaves the map empty
    // This call reads the address source directly, so no refresh is needed to see the failure.
    EXPECT_TRUE(monitor->interfaceAddresses().empty());
}

TEST_F(VPNMonitorTest, PhysicalNetworkChangesAreReported) {
    store->set("State:/Network/Service/eth0/IPv4",
               json{{"InterfaceName", "eth0"}, {"Router", "192.168.1.1"}});
    startAndSettle();
    ASSERT_EQ(reports.size(), 1u);
    // The router's hardware address is not known yet, but the network is already reported without
    // it.
    ASSERT_TRUE(reports[0].physical);
    store->set("State:/Network/Interface/eth0/ARP",
               json{{"192.168.1.1", json::array({2, 0, 0, 0, 0, 1})}});
    // The refresh at one second picks up the new table. The hardware address is the only
    // difference between the two snapshots, and it is enough for a report.
    dispatcher.advance(1);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].physical->gatewayMAC, "02:00:00:00:00:01");
}

TEST_F(VPNMonitorTest, TimerHoldsTheMonitorWeakly) {
    startAndSettle();
    // This drops the test's own reference. The timer and path callbacks that fire afterwards must
    // cope with a monitor that is gone, and getting past them without a crash is the whole check.
    monitor.reset();
    dispatcher.advance(30);
    path->pathChanged();
    dispatcher.runUntilIdle();
    SUCCEED();
}

TEST(TunnelInterfaceAddresses, OnlyForATunnelPrimaryInterface) {
    InterfaceSnapshot s;
    s.addressesByInterface = {{"utun3", {"10.8.0.2", "fd00::2"}},
                              {"en0", {"192.168.1.5"}},
                              {"ppp0", {"10.9.0.1"}},
                              {"lo0", {"127.0.0.1"}}};
    // No primary interface is set yet, so the result is empty although two tunnels have addresses.
    EXPECT_TRUE(VPNMonitor::tunnelInterfaceAddresses(s).empty());
    s.primaryInterface = "utun3";
    EXPECT_EQ(VPNMonitor::tunnelInterfaceAddresses(s),
              (std::vector<std::string>{"10.8.0.2", "fd00::2"}));
    // The address of en0 is in the map, but it is an ordinary interface and so contributes
    // nothing; lo0 further down is left out in the same way.
    s.primaryInterface = "en0";
    EXPECT_TRUE(VPNMonitor::tunnelInterfaceAddresses(s).empty());
    s.primaryInterface = "ppp0";
    EXPECT_EQ(VPNMonitor::tunnelInterfaceAddresses(s), (std::vector<std::string>{"10.9.0.1"}));
    s.primaryInterface = "lo0";
    EXPECT_TRUE(VPNMonitor::tunnelInterfaceAddresses(s).empty());
    s.primaryInterface = "wg0";  // a tunnel without addresses
    EXPECT_TRUE(VPNMonitor::tunnelInterfaceAddresses(s).empty());
}

}  // namespace
}  // namespace velmora
