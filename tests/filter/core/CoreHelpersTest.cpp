// The core's shared helpers: the effective policy, the learned host table, routes and the
// live set.

#include "tests/filter/core/CoreTestSupport.hpp"

namespace velmora {
namespace {

// The two profiles override different settings, so an override taken from the wrong profile would
// show up.
TEST_F(CoreTest, EffectivePolicyAppliesOnlyTheActiveProfilesOverrides) {
    access->editPolicy([](Policy& p) {
        p.profilesEnabled = true;
        for (auto& profile : p.profiles) {
            if (profile.id == "work") profile.killSwitch = KillSwitchMode::strict;
            if (profile.id == "public") profile.dnsFiltering = true;
        }
    });
    const Policy stored = access->policy();
    access->setNetworkProfile("work");
    EXPECT_EQ(access->effectivePolicy().settings.killSwitch, KillSwitchMode::strict);
    // Working out the effective policy must not write the override back into the stored one.
    EXPECT_EQ(access->policy(), stored);

    access->setNetworkProfile("public");
    // Comparing whole policies proves more than checking one field: DNS filtering is the sole
    // difference, and nothing of the "work" override remains.
    Policy onlyDNS = stored;
    onlyDNS.dns.enabled = true;
    EXPECT_EQ(access->effectivePolicy(), onlyDNS);

    // An id that matches no profile brings no overrides and leaves the stored policy in force.
    access->setNetworkProfile("nowhere");
    EXPECT_EQ(access->effectivePolicy(), stored);
    access->setNetworkProfile("work");
    access->editPolicy([](Policy& p) { p.profilesEnabled = false; });
    // Compared with the current policy because the edit above changed it, so the earlier copy
    // would no longer be equal.
    EXPECT_EQ(access->effectivePolicy(), access->policy());
}

TEST_F(CoreTest, LearnedHostTableForgetsTheFirstLearnedAddressFirst) {
    access->rememberHost("10.0.0.0", "first.example");
    for (int i = 1; i < 4096; ++i) {
        access->rememberHost("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                             "h.example");
    }
    access->rememberHost("10.0.0.0", "renamed.example");  // keeps its place
    EXPECT_EQ(access->learnedHost("10.0.0.0"), "renamed.example");
    EXPECT_EQ(access->learnedCount(), 4096u);
    access->rememberHost("10.1.0.0", "new.example");
    EXPECT_EQ(access->learnedHost("10.0.0.0"), std::nullopt);
    EXPECT_EQ(access->learnedHost("10.0.0.1"), "h.example");
    EXPECT_EQ(access->learnedCount(), 4096u);
}

TEST_F(CoreTest, RouteFollowsTheInterfaceOfTheLocalAddress) {
    InterfaceSnapshot snapshot;
    snapshot.primaryInterface = "utun4";
    // The route is found by looking up which interface holds the local address, so each case below
    // needs its address here or deliberately missing.
    snapshot.addressesByInterface = {
        {"utun4", {"10.8.0.2"}}, {"wlan0", {"192.168.1.20", "fe80::1"}}, {"lo", {"127.0.0.1"}}};
    access->setInterfaces(snapshot, VPNLinkState::disconnected);
    // The address sits on the primary utun interface, but that counts as a tunnel only while the
    // VPN is connected. The same snapshot gives the other answer at the end.
    EXPECT_EQ(access->route("10.8.0.2"), RouteKind::unknown);
    EXPECT_EQ(access->route("192.168.1.20"), RouteKind::direct);
    EXPECT_EQ(access->route("127.0.0.1"), RouteKind::unknown);
    EXPECT_EQ(access->route("192.168.9.9"), RouteKind::unknown);
    EXPECT_EQ(access->route("not an address"), RouteKind::unknown);
    EXPECT_EQ(access->route(std::nullopt), RouteKind::unknown);
    access->setInterfaces(snapshot, VPNLinkState::connected);
    EXPECT_EQ(access->route("10.8.0.2"), RouteKind::tunnel);
}

TEST_F(CoreTest, PuttingARecordLiveReplacesItAndMarksItOnce) {
    ConnectionRecord record;
    record.id = UUID::random();
    record.reason = "first";
    // Clears earlier marks so that the count below belongs to this record alone.
    access->clearDirty();
    access->putLive(record);
    record.reason = "second";
    access->putLive(record);
    EXPECT_EQ(access->liveCount(), 1u);
    // The id is already marked after the first call, and the second must not list it again.
    EXPECT_EQ(access->dirtyCount(), 1u);
}

}  // namespace
}  // namespace velmora
