// A whole day on the manual clock: networks with their profiles, the kill switch with the VPN
// going up and down, temporary rules and allow-list entries running out, and the counters
// rolling over at local midnight.

#include "tests/filter/core/CoreStateTest.hpp"

namespace velmora {
namespace {

using C = FilterCommand;

constexpr const char* kHome = "aa:00:00:00:00:01";
constexpr const char* kWork = "aa:00:00:00:00:02";

class CoreDayTest : public CoreStateTest {
  protected:
    // Moves the clock to `at`, letting the timers fire on the way.
    void until(Date at) { dispatcher.advance(at - now()); }
    FilterNewFlowVerdict browse() { return inject(flowTo(browser, "93.184.216.34")); }
    InterfaceSnapshot tunnelOver(const std::string& mac) {
        InterfaceSnapshot snapshot = onNetwork(mac);
        snapshot.primaryInterface = "utun3";
        snapshot.serviceName = "VelmoraVPN";
        snapshot.addressesByInterface["utun3"] = {"10.8.0.2"};
        return snapshot;
    }

    Bytes browser = unsignedApp("browser");
};

TEST_F(CoreDayTest, ADayOfNetworksKillSwitchExpiriesAndMidnight) {
    using V = FilterNewFlowVerdict;
    const Date start = now();
    const Date midnight = startOfLocalDay(start + 86400);

    // Morning at home: a new network gets the public profile until the user names it.
    auto profiles = NetworkProfile::builtIns();
    profiles[1].killSwitch = KillSwitchMode::strict;  // work
    core->perform(C{C::SetProfiles{profiles, true, "public"}});
    core->interfacesChanged(onNetwork(kHome));
    EXPECT_EQ(probe->network().profileID, "public");
    EXPECT_TRUE(core->perform(C{C::AssignNetwork{"gw:" + std::string(kHome), "home", "Home"}}).ok);
    EXPECT_EQ(probe->network().profileID, "home");
    EXPECT_EQ(browse(), V::allowWithReports());

    // A temporary block for an hour, and an allow-list entry for two.
    FirewallRule temporary;
    temporary.remote = RemoteMatch::ip("198.51.100.7");
    temporary.action = RuleAction::block;
    temporary.expires = start + 3600;
    ASSERT_TRUE(core->perform(C{C::UpsertRule{temporary}}).ok);
    DNSSettings dns;
    DomainEntry allowed;
    allowed.domain = "cdn.example";
    allowed.expires = start + 7200;
    dns.allowList = {allowed};
    core->perform(C{C::SetDNS{dns}});
    EXPECT_EQ(inject(flowTo(browser, "198.51.100.7")), V::drop());

    until(start + 3600 + 30);
    EXPECT_TRUE(probe->policy().rules.empty()) << "the tick removed the temporary rule";
    EXPECT_EQ(inject(flowTo(browser, "198.51.100.7")), V::allowWithReports());
    EXPECT_EQ(probe->policy().dns.allowList.size(), 1u);
    until(start + 7200 + 30);
    EXPECT_TRUE(probe->policy().dns.allowList.empty());
    EXPECT_EQ(probe->savedPolicy(dir.path())->dns.allowList.size(), 0u);

    // At work: the profile's strict kill switch blocks until the VPN is up.
    until(start + 3 * 3600);
    core->interfacesChanged(onNetwork(kWork, "10.1.0.1", false));
    EXPECT_TRUE(probe->network().isNew);
    core->perform(C{C::AssignNetwork{"gw:" + std::string(kWork), "work", {}}});
    EXPECT_EQ(access->effectivePolicy().settings.killSwitch, KillSwitchMode::strict);
    EXPECT_EQ(probe->policy().settings.killSwitch, KillSwitchMode::off);
    EXPECT_EQ(browse(), V::drop());
    core->interfacesChanged(tunnelOver(kWork));
    EXPECT_EQ(probe->vpn().state, VPNLinkState::connected);
    EXPECT_EQ(probe->network().profileID, "work") << "the network underneath the tunnel";
    EXPECT_EQ(browse(), V::allowWithReports());

    // The tunnel drops in the afternoon; restoring connectivity clears the override.
    until(start + 8 * 3600);
    core->interfacesChanged(onNetwork(kWork, "10.1.0.1", false));
    EXPECT_EQ(probe->vpn().state, VPNLinkState::disconnected);
    EXPECT_EQ(browse(), V::drop());
    auto restored = core->perform(C{C::RestoreConnectivity{}});
    EXPECT_EQ(restored.policy->profiles[1].killSwitch, std::nullopt);
    EXPECT_EQ(browse(), V::allowWithReports());

    // The global kill switch on and off in the evening, back at home.
    until(start + 10 * 3600);
    core->interfacesChanged(onNetwork(kHome));
    EXPECT_EQ(probe->network().profileID, "home");
    FirewallSettings settings = probe->policy().settings;
    settings.killSwitch = KillSwitchMode::vpnOnly;
    core->perform(C{C::SetSettings{settings}});
    EXPECT_EQ(browse(), V::drop());
    settings.killSwitch = KillSwitchMode::off;
    core->perform(C{C::SetSettings{settings}});
    EXPECT_EQ(browse(), V::allowWithReports());

    // Midnight: the first tick of the new day starts the counters afresh.
    const Counters evening = access->counters();
    EXPECT_GT(evening.allowedToday, 0);
    EXPECT_GT(evening.blockedToday, 0);
    until(midnight - 1);
    EXPECT_EQ(access->counters().dayStart, evening.dayStart);
    until(midnight + 30);
    EXPECT_EQ(access->counters(), Counters::freshDay(midnight));

    // The next morning every known network is still there, home stays chosen.
    until(start + 86400);
    const auto networks = probe->policy().networks;
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_TRUE(networks[0].chosenByUser);
    EXPECT_EQ(networks[0].profileID, "home");
    EXPECT_EQ(probe->savedPolicy(dir.path())->networks, networks);
}

}  // namespace
}  // namespace velmora
