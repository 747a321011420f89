// The engine's static tables: essential services, DNS-over-HTTPS hosts and resolver addresses,
// tunnel interface names.
#include <gtest/gtest.h>

#include <set>

#include "filter/engine/DNSBypass.hpp"
#include "filter/engine/EssentialServices.hpp"
#include "filter/engine/HostNames.hpp"
#include "filter/engine/IPAddress.hpp"
#include "filter/engine/TunnelInterfaces.hpp"
#include "tests/filter/engine/EngineTestSupport.hpp"

namespace velmora {
namespace {

using namespace velmora::testing;

// An identifier counts only when it matches an entry byte for byte: one lower-case letter in
// "mdnsresponder" is enough to miss, and a missing identifier finds nothing.
TEST(EssentialServices, LookupIsExact) {
    const auto responder = EssentialServices::entry("com.apple.mDNSResponder");
    ASSERT_TRUE(responder);
    // Index 0 here and index 8 below pin positions in the table, so reordering it or inserting an
    // entry ahead of them fails this test.
    EXPECT_EQ(*responder, EssentialServices::all[0]);
    EXPECT_FALSE(EssentialServices::entry("com.apple.mdnsresponder"));
    EXPECT_FALSE(EssentialServices::entry(std::nullopt));
    const auto assistant = EssentialServices::entry("com.apple.CaptiveNetworkAssistant");
    ASSERT_TRUE(assistant);
    EXPECT_EQ(*assistant, EssentialServices::all[8]);
    EXPECT_FALSE(assistant->killSwitchSafe);
    // The built-in entries come first; every Linux daemon is kill-switch safe.
    std::size_t captive = 0;
    // The set drops repeats, so its size equals the table's only while no identifier is listed
    // twice.
    std::set<std::string_view> ids;
    for (const auto& e : EssentialServices::all) {
        ids.insert(e.signingID);
        if (!e.killSwitchSafe) ++captive;
        if (e.signingID.starts_with("deb:")) {
            EXPECT_TRUE(e.killSwitchSafe) << e.signingID;
        }
    }
    // The assistant looked up above is one of the two, so marking another service as unsafe for
    // the kill switch means changing this count.
    EXPECT_EQ(captive, 2u);
    EXPECT_EQ(ids.size(), EssentialServices::all.size());
    EXPECT_TRUE(EssentialServices::entry("deb:network-manager:NetworkManager"));
}

TEST(DNSBypass, TablesAreWellFormed) {
    // The bypass check finds "Edge.DNS.Google." despite its capitals and final dot, so entries
    // have to be stored in the normalized form already.
    for (auto host : kDNSOverHTTPSHosts) EXPECT_EQ(normalizeHost(host), host);
    for (auto address : kPublicResolverAddresses) EXPECT_TRUE(IPAddress::parse(address));
}

TEST(DNSBypass, Reasons) {
    const std::string kPort53 =
        "DNS filtering is on, so apps can't send DNS straight to an outside server. They use the "
        "filtered system DNS instead.";
    const std::string kPort853 =
        "DNS filtering is on, so private encrypted DNS (DNS over TLS/QUIC, port 853) is blocked. "
        "The app falls back to the filtered system DNS.";
    // An empty reason means the flow is not a bypass; an empty port, host or address means that
    // fact is not known.
    struct Case {
        std::optional<std::int64_t> port;
        std::optional<std::string> host;
        std::optional<std::string> address;
        std::optional<std::string> reason;
    };
    // Ports 53 and 853 are refused for an ordinary host and address, while 5353 passes even to a
    // listed resolver. On port 443 or with no port, a listed host or address is enough, and an
    // unlisted host doesn't shield a listed address. Matching uses the normalized value, but the
    // reason quotes the text as it was given, including the spaces and brackets around
    // 2620:FE::FE.
    const Case cases[] = {
        {53, "example.com", "93.184.216.34", kPort53},
        {853, "example.com", "93.184.216.34", kPort853},
        {5353, std::nullopt, "8.8.8.8", std::nullopt},
        {443, "Edge.DNS.Google.", std::nullopt,
         "DNS filtering is on, so DNS over HTTPS to Edge.DNS.Google. is blocked. The app falls "
         "back to the filtered system DNS."},
        {443, "notdns.google.example", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, "8.8.8.8",
         "DNS filtering is on, so DNS over HTTPS to the public resolver 8.8.8.8 is blocked."},
        {443, "unlisted.example", "8.8.8.8",
         "DNS filtering is on, so DNS over HTTPS to the public resolver 8.8.8.8 is blocked."},
        {443, std::nullopt, " [2620:FE::FE] ",
         "DNS filtering is on, so DNS over HTTPS to the public resolver  [2620:FE::FE]  is "
         "blocked."},
        {443, std::nullopt, "::ffff:1.1.1.1",
         "DNS filtering is on, so DNS over HTTPS to the public resolver ::ffff:1.1.1.1 is "
         "blocked."},
        {443, "example.com", "93.184.216.34", std::nullopt},
    };
    for (const auto& c : cases) {
        FlowFacts f = flow(app("x"), c.host, c.address);
        // flow() sets port 443, so this assignment must also carry the empty port across, or the
        // row without a port would test 443 again.
        f.remotePort = c.port;
        EXPECT_EQ(dnsBypassReason(f), c.reason) << c.port.value_or(-1);
    }
}

TEST(DNSBypass, EveryEntryIsFound) {
    // Each host and its subdomains, each address given as text and parsed beside it.
    for (auto host : kDNSOverHTTPSHosts) {
        // The flows here have no address, so only the name can lead to a reason.
        for (const std::string& name : {std::string(host), "edge." + std::string(host)}) {
            EXPECT_TRUE(dnsBypassReason(flow(app("x"), name, std::nullopt))) << name;
        }
        // The extra letter changes the last label, so neither equality nor a subdomain match may
        // hold.
        EXPECT_FALSE(dnsBypassReason(flow(app("x"), std::string(host) + "x", std::nullopt)))
            << host;
    }
    for (auto address : kPublicResolverAddresses) {
        FlowFacts f = flow(app("x"), std::nullopt, std::string(address));
        EXPECT_TRUE(dnsBypassReason(f)) << address;
        // Until here only the text was set, so the check had to work from that; with the parsed
        // address present the reason must still show the text.
        f.remoteIP = IPAddress::parse(address);
        EXPECT_EQ(dnsBypassReason(f),
                  "DNS filtering is on, so DNS over HTTPS to the public resolver " +
                      std::string(address) + " is blocked.");
    }
}

// The number after the prefix is free, but case counts: "utun3" is a tunnel and "UTUN3" is not. An
// empty name matches no prefix.
TEST(TunnelInterfaces, Prefixes) {
    for (const char* name : {"utun3", "ipsec0", "ppp0", "tun0", "wg0", "tap1", "vti2"}) {
        EXPECT_TRUE(isTunnelInterfaceName(name)) << name;
    }
    for (const char* name : {"en0", "eth0", "wlan0", "UTUN3", "lo", "docker0", ""}) {
        EXPECT_FALSE(isTunnelInterfaceName(name)) << name;
    }
    // The wider test adds loopback to the tunnel names, and ordinary interfaces such as en0 stay
    // outside both.
    EXPECT_TRUE(isTunnelOrLoopbackInterfaceName("lo0"));
    EXPECT_TRUE(isTunnelOrLoopbackInterfaceName("wg1"));
    EXPECT_FALSE(isTunnelOrLoopbackInterfaceName("en0"));
}

}  // namespace
}  // namespace velmora
