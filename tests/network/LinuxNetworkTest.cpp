/*
 * Checks the Linux network classes against the kernel's own state, first with the loopback
 * interface the machine already has, then in temporary network namespaces. There the ip command
 * builds interfaces, addresses, routes and neighbour entries, and the tests compare what the
 * store, the address list and the path monitor report with what was just set up. The namespace
 * tests need root and run their bodies on a separate thread, because a namespace entered with
 * unshare belongs to the calling thread.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "filter/identity/PhysicalNetwork.hpp"
#include "platform/network/LinuxNetwork.hpp"

namespace velmora {
namespace {

bool hasKey(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST(LinuxNetwork, LoopbackIsListed) {
    auto addresses = LinuxInterfaceAddresses().list();
    ASSERT_TRUE(addresses);
    EXPECT_TRUE(std::any_of(addresses->begin(), addresses->end(), [](const InterfaceAddress& a) {
        return a.interface == "lo" && a.address == "127.0.0.1";
    }));

    LinuxDynamicStore store;
    auto lo = store.copyValue("Setup:/Network/Service/lo/Interface");
    ASSERT_TRUE(lo);
    EXPECT_EQ((*lo)["SubType"], "Loopback");
    auto order = store.copyValue("Setup:/Network/Global/IPv4");
    ASSERT_TRUE(order && (*order)["ServiceOrder"].is_array());
    EXPECT_TRUE(store.copyKeyList("State:/Network/Service/[^/]+/IPv4"));
    EXPECT_FALSE(store.copyKeyList("("));  // not a regular expression
    // An unknown key gives an empty result rather than an empty object, so callers test it before
    // reading fields.
    EXPECT_FALSE(store.copyValue("State:/Network/Nothing"));
}

// Runs `body` on a thread of its own inside a new, empty network namespace (root only).
void inNamespace(const std::function<void()>& body) {
    // Written on the new thread and read after join, so it needs no lock.
    std::string skip;
    // unshare moves the calling thread alone, so the rest of the process keeps the machine's
    // network. Commands that body starts through sh are forked from this thread and land in the
    // same namespace.
    std::thread t([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skip = "cannot make a network namespace";
            return;
        }
        body();
    });
    t.join();
    if (!skip.empty()) GTEST_SKIP() << skip;
}

bool sh(const std::string& command) {
    // True when the shell ran and the command exited with 0. A shell that could not start or a
    // failing command gives false, and as the output is discarded, callers have just this result
    // to go on.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class LinuxNetworkNamespace : public ::testing::Test {
  protected:
    // A skip raised in SetUp keeps the test body from running, so the bodies can count on having
    // root and ip.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
        if (!sh("command -v ip")) GTEST_SKIP() << "needs the ip command";
    }
};

TEST_F(LinuxNetworkNamespace, StoreHoldsRoutesAddressesAndTheRoutersMacOnItsInterface) {
    inNamespace([] {
        // vethb comes first, so its neighbour entry for 10.77.0.1 is the first one listed.
        ASSERT_TRUE(sh("ip link set lo up"));
        ASSERT_TRUE(sh("ip link add vethb type veth peer name vethb-peer"));
        ASSERT_TRUE(sh("ip link add vetha type veth peer name vetha-peer"));
        ASSERT_TRUE(sh("ip link add wg0 type veth peer name wg0-peer"));
        for (auto dev : {"vetha", "vetha-peer", "vethb", "vethb-peer", "wg0", "wg0-peer"})
            ASSERT_TRUE(sh(std::string("ip link set ") + dev + " up"));
        ASSERT_TRUE(sh("ip addr add 10.77.0.2/24 dev vetha"));
        ASSERT_TRUE(sh("ip addr add 10.88.0.2/24 dev vethb"));
        ASSERT_TRUE(sh("ip addr add 10.99.0.2/24 dev wg0"));
        ASSERT_TRUE(sh("ip link set vetha alias 'Office LAN'"));
        // The lower metric is preferred: vetha (100) comes before vethb (200) in the service order
        // and is the primary interface below.
        ASSERT_TRUE(sh("ip route add default via 10.77.0.1 dev vetha metric 100"));
        ASSERT_TRUE(sh("ip route add default via 10.88.0.1 dev vethb metric 200"));
        // One address gets two MACs, ending in 99 on vethb and 01 on vetha, so a lookup by address
        // alone could pick the wrong one. Permanent entries need no ARP answer and do not expire.
        ASSERT_TRUE(sh("ip neigh add 10.77.0.1 lladdr 02:00:00:00:00:99 dev vethb nud permanent"));
        ASSERT_TRUE(sh("ip neigh add 10.77.0.1 lladdr 02:00:00:00:00:01 dev vetha nud permanent"));

        LinuxDynamicStore store;
        auto order = store.copyValue("Setup:/Network/Global/IPv4");
        ASSERT_TRUE(order);
        ASSERT_GE((*order)["ServiceOrder"].size(), 2u);
        EXPECT_EQ((*order)["ServiceOrder"][0], "vetha");
        EXPECT_EQ((*order)["ServiceOrder"][1], "vethb");

        auto a = store.copyValue("State:/Network/Service/vetha/IPv4");
        ASSERT_TRUE(a);
        EXPECT_EQ((*a)["InterfaceName"], "vetha");
        EXPECT_EQ((*a)["Router"], "10.77.0.1");
        EXPECT_EQ((*a)["Addresses"], nlohmann::json::array({"10.77.0.2"}));
        auto wg = store.copyValue("State:/Network/Service/wg0/IPv4");
        ASSERT_TRUE(wg);
        // wg0 has an address but no default route yet, so the key is left out.
        EXPECT_FALSE(wg->contains("Router"));

        auto global = store.copyValue("State:/Network/Global/IPv4");
        ASSERT_TRUE(global);
        EXPECT_EQ((*global)["PrimaryInterface"], "vetha");
        EXPECT_EQ((*global)["PrimaryService"], "vetha");
        EXPECT_FALSE(store.copyValue("State:/Network/Global/IPv6"));  // no IPv6 route here

        // Each interface keeps its own neighbour entry for the same address.
        auto arpA = store.copyValue("State:/Network/Interface/vetha/ARP");
        auto arpB = store.copyValue("State:/Network/Interface/vethb/ARP");
        ASSERT_TRUE(arpA && arpB);
        EXPECT_EQ((*arpA)["10.77.0.1"], nlohmann::json::array({2, 0, 0, 0, 0, 1}));
        EXPECT_EQ((*arpB)["10.77.0.1"], nlohmann::json::array({2, 0, 0, 0, 0, 0x99}));

        EXPECT_EQ(store.copyValue("Setup:/Network/Service/vetha")->value("UserDefinedName", ""),
                  "Office LAN");
        EXPECT_EQ((*store.copyValue("Setup:/Network/Service/vetha/Interface"))["SubType"], "veth");
        EXPECT_FALSE(store.copyValue("State:/Network/Interface/vetha/AirPort"));

        // [^/]+ matches one path component, here the interface name. Loopback has an IPv4 key too,
        // though no route goes through it to a router.
        auto keys = store.copyKeyList("State:/Network/Service/[^/]+/IPv4");
        ASSERT_TRUE(keys);
        EXPECT_TRUE(hasKey(*keys, "State:/Network/Service/vetha/IPv4"));
        EXPECT_TRUE(hasKey(*keys, "State:/Network/Service/vethb/IPv4"));
        EXPECT_TRUE(hasKey(*keys, "State:/Network/Service/lo/IPv4"));

        // The physical network: the first ordered service, with the MAC its own interface knows.
        auto physical = PhysicalNetwork::current(&store);
        ASSERT_TRUE(physical);
        EXPECT_EQ(*physical, (PhysicalNetwork{"vetha", "10.77.0.1", "02:00:00:00:00:01", false}));

        // A tunnel with a lower metric becomes the primary interface but not the physical network.
        ASSERT_TRUE(sh("ip route add default via 10.99.0.1 dev wg0 metric 10"));
        // Metric 10 beats 100. The same store object answered vetha for this key earlier, so a
        // read follows route changes without a new store.
        EXPECT_EQ((*store.copyValue("State:/Network/Global/IPv4"))["PrimaryInterface"], "wg0");
        // wg0 was made as a veth just like vetha, so the link kind is not what rules it out here.
        EXPECT_EQ(PhysicalNetwork::current(&store)->interfaceName, "vetha");

        auto addresses = LinuxInterfaceAddresses().list();
        ASSERT_TRUE(addresses);
        EXPECT_TRUE(
            std::any_of(addresses->begin(), addresses->end(), [](const InterfaceAddress& x) {
                return x.interface == "vetha" && x.address == "10.77.0.2";
            }));
    });
}

TEST_F(LinuxNetworkNamespace, PathMonitorWakesOnAddressAndRouteChanges) {
    inNamespace([] {
        ASSERT_TRUE(sh("ip link add vetha type veth peer name vetha-peer"));
        std::mutex m;
        std::condition_variable cv;
        int changes = 0;
        // Declared after the mutex, condition variable and counter its callback uses, so it is
        // destroyed before them.
        LinuxPathMonitor monitor;
        monitor.start([&] {
            std::lock_guard lock(m);
            ++changes;
            cv.notify_all();
        });
        // Runs a command and waits for the change it causes to be reported.
        auto changeReported = [&](const std::string& command) {
            std::unique_lock lock(m);
            // The count is taken before the command starts, so a change reported while the command
            // is still running is not missed. The lock is released meanwhile because the callback
            // needs it to count.
            int seen = changes;
            lock.unlock();
            if (!sh(command)) return false;
            lock.lock();
            // The predicate is tested before the first wait, so a change that has already arrived
            // returns at once; otherwise ten seconds without one gives false.
            return cv.wait_for(lock, std::chrono::seconds(10), [&] { return changes > seen; });
        };
        EXPECT_TRUE(changeReported("ip link set vetha up"));
        EXPECT_TRUE(changeReported("ip addr add 10.77.0.2/24 dev vetha"));
        EXPECT_TRUE(changeReported("ip route add 10.66.0.0/16 via 10.77.0.1 dev vetha"));
    });
}

}  // namespace
}  // namespace velmora
