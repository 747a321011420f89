/*
 * Feeds an in-memory store with network state and checks which physical network
 * PhysicalNetwork::current picks out of it. Each service entry names an interface and a router;
 * tunnels, loopback and unusable entries drop out, and the service order, or else the listing
 * order, decides among the rest. The router's hardware address is then looked up in the ARP table
 * of the chosen interface, and formatMAC turns its bytes into text. The helpers of the fixture
 * write the same keys that current() reads.
 */
#include <gtest/gtest.h>

#include "filter/identity/PhysicalNetwork.hpp"

namespace velmora {
namespace {

using nlohmann::json;

class PhysicalNetworkTest : public ::testing::Test {
  protected:
    // The id is part of the key and also the name by which order() refers to this service.
    void service(const std::string& id, const std::string& interfaceName,
                 const std::string& router) {
        store.set("State:/Network/Service/" + id + "/IPv4",
                  json{{"InterfaceName", interfaceName}, {"Router", router}});
    }
    void order(std::vector<std::string> ids) {
        store.set("Setup:/Network/Global/IPv4", json{{"ServiceOrder", ids}});
    }
    // The table maps an IP address to its hardware address, given as an array of byte values.
    void arp(const std::string& interfaceName, json table) {
        store.set("State:/Network/Interface/" + interfaceName + "/ARP", std::move(table));
    }
    InMemoryDynamicStore store;
};

TEST_F(PhysicalNetworkTest, NoStoreNoServiceOrUnreadableKeysGiveNoNetwork) {
    EXPECT_FALSE(PhysicalNetwork::current(nullptr));
    EXPECT_FALSE(PhysicalNetwork::current(&store));
    service("S1", "eth0", "192.168.1.1");
    // A usable service is already in the store, so the failed listing is the only reason left for
    // finding no network.
    store.failKeyLists(true);
    EXPECT_FALSE(PhysicalNetwork::current(&store));
}

TEST_F(PhysicalNetworkTest, TunnelAndLoopbackServicesAreSkipped) {
    for (std::string name :
         {"utun3", "ipsec0", "ppp0", "lo0", "lo", "wg0", "tun1", "tap0", "vti0"}) {
        // Each name is tried alone with a valid router, so only the interface name can cause the
        // rejection.
        store.clear();
        service("S", name, "10.0.0.1");
        EXPECT_FALSE(PhysicalNetwork::current(&store)) << name;
    }
}

TEST_F(PhysicalNetworkTest, ServiceOrderThenListingOrderChooses) {
    service("A", "eth0", "192.168.1.1");
    service("B", "wlan0", "10.0.0.1");
    EXPECT_EQ(PhysicalNetwork::current(&store)->interfaceName,
              "eth0");  // neither ordered: first listed
    // X has no entry in the store and is passed over; B then comes before A, although A is listed
    // first.
    order({"X", "B", "A"});
    EXPECT_EQ(PhysicalNetwork::current(&store)->interfaceName, "wlan0");
    order({"A"});
    EXPECT_EQ(PhysicalNetwork::current(&store)->interfaceName, "eth0");
    // An order that is not a list of texts counts as no order.
    store.set("Setup:/Network/Global/IPv4", json{{"ServiceOrder", json::array({"B", 3})}});
    // One number spoils the whole list. If just the text entries were kept, B would win and this
    // would be wlan0.
    EXPECT_EQ(PhysicalNetwork::current(&store)->interfaceName, "eth0");
}

TEST_F(PhysicalNetworkTest, OnlyUsableIPv4RoutersCount) {
    // Each entry up to E fails for a different reason: an IPv6 router, no router at all, a number
    // as the interface name, an array instead of an object, and text that is no address.
    service("A", "eth0", "fe80::1");
    store.set("State:/Network/Service/B/IPv4", json{{"InterfaceName", "eth1"}});
    store.set("State:/Network/Service/C/IPv4", json{{"InterfaceName", 5}, {"Router", "10.0.0.1"}});
    store.set("State:/Network/Service/D/IPv4", json::array({"eth2"}));
    service("E", "eth3", "not an address");
    EXPECT_FALSE(PhysicalNetwork::current(&store));
    // The unusable entries are still in the store, so they must be skipped without ending the
    // search.
    service("F", "eth4", "172.16.0.1");
    auto network = PhysicalNetwork::current(&store);
    ASSERT_TRUE(network);
    EXPECT_EQ(network->interfaceName, "eth4");
    EXPECT_EQ(network->gatewayIP, "172.16.0.1");
    EXPECT_FALSE(network->gatewayMAC);
    EXPECT_FALSE(network->isWiFi);
}

TEST_F(PhysicalNetworkTest, RouterMacComesFromTheChosenInterfaceOnly) {
    service("A", "wlan0", "192.168.1.1");
    // An empty object is enough: the presence of this key marks the interface as Wi-Fi.
    store.set("State:/Network/Interface/wlan0/AirPort", json::object());
    // Another network behind the same router address, listed first.
    arp("eth9", json{{"192.168.1.1", json::array({0x02, 0, 0, 0, 0, 0x99})}});
    // The right address in the wrong interface's table must not be used; an unknown hardware
    // address is better than that of another network's router.
    EXPECT_FALSE(PhysicalNetwork::current(&store)->gatewayMAC);
    // The chosen interface's table also has another host in it, listed first, so the lookup has to
    // go by the router's address and not by position.
    arp("wlan0", json{{"192.168.1.7", json::array({1, 2, 3, 4, 5, 6})},
                      {"192.168.1.1", json::array({0xa4, 0x2b, 0x0c, 0x01, 0x0e, 0xff})}});
    auto network = PhysicalNetwork::current(&store);
    ASSERT_TRUE(network);
    EXPECT_EQ(network->gatewayMAC, "a4:2b:0c:01:0e:ff");
    EXPECT_TRUE(network->isWiFi);
    EXPECT_EQ(*network, (PhysicalNetwork{"wlan0", "192.168.1.1", "a4:2b:0c:01:0e:ff", true}));
    // The hardware address takes part in the comparison, so learning it later makes the network
    // count as different.
    EXPECT_NE(*network, (PhysicalNetwork{"wlan0", "192.168.1.1", std::nullopt, true}));
}

// Exactly six numbers from 0 to 255 are accepted, and each is written as two lowercase hex digits,
// so 0 becomes "00". All zeros and all ones name no single device and give nothing, and neither
// does text that already looks like an address.
TEST(FormatMAC, OnlySixMeaningfulBytes) {
    struct Case {
        json bytes;
        std::optional<std::string> text;
    } cases[] = {
        {json::array({0, 0x11, 0x22, 0xaa, 0xbb, 0xcc}), "00:11:22:aa:bb:cc"},
        {json::array({0, 0, 0, 0, 0, 0}), std::nullopt},
        {json::array({255, 255, 255, 255, 255, 255}), std::nullopt},
        {json::array({1, 2, 3, 4, 5}), std::nullopt},
        {json::array({1, 2, 3, 4, 5, 6, 7}), std::nullopt},
        {json::array({1, 2, 3, 4, 5, 256}), std::nullopt},
        {json::array({1, 2, 3, 4, 5, -1}), std::nullopt},
        {json("00:11:22:33:44:55"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(formatMAC(c.bytes), c.text) << c.bytes.dump();
}

TEST(PhysicalNetworkName, SaysWiFiOrWired) {
    EXPECT_EQ(PhysicalNetwork::defaultName({"wlan0", "192.168.1.1", std::nullopt, true}),
              "Wi-Fi network (router 192.168.1.1)");
    EXPECT_EQ(PhysicalNetwork::defaultName({"eth0", "10.0.0.1", std::nullopt, false}),
              "Wired network (router 10.0.0.1)");
}

}  // namespace
}  // namespace velmora
