/*
 * Checks how a single rule is matched against a flow, and how rules that match are then ranked.
 * The candidate tests keep one rule and one flow and change a field at a time, so each expectation
 * rests on the state left by the lines before it. Destinations are also tested apart from the rest
 * of a rule, through a table for remoteMatches. The ranking test sorts pointers to the same rules
 * in two orders, one after the other, to show where they differ.
 */
#include "filter/engine/RuleMatching.hpp"

#include <gtest/gtest.h>

#include "tests/filter/engine/EngineTestSupport.hpp"

namespace velmora {
namespace {

using namespace velmora::testing;

// Holds what a rule is judged against. The context is built anew at each call, so a test may
// change the profile or the flow between two calls and the next answer reflects it.
struct Candidate : ::testing::Test {
    Policy policy;
    std::optional<NetworkProfile> profile;
    FlowFacts facts = flow(app("Browser"));
    bool candidate(const FirewallRule& r) const {
        const EngineContext context{policy, true, false, kNow, profileOrNone(profile), false};
        return isCandidate(r, facts, context);
    }
};

TEST_F(Candidate, SwitchExpiryAppAndProfile) {
    FirewallRule r = rule(RuleAction::block, "Browser");
    EXPECT_TRUE(candidate(r));
    r.enabled = false;
    EXPECT_FALSE(candidate(r));
    // Switched on again so that the following answers depend on the expiry alone.
    r.enabled = true;
    r.expires = kNow;
    EXPECT_FALSE(candidate(r));  // expiring now is expired
    r.expires = kNow + 1;
    EXPECT_TRUE(candidate(r));
    r.appKey = "key:Other";
    EXPECT_FALSE(candidate(r));
    // With no app key a rule applies to any app, so the mismatch of the line before is gone.
    r.appKey.reset();
    EXPECT_TRUE(candidate(r));

    r.profileIDs = std::vector<std::string>{};
    EXPECT_TRUE(candidate(r));  // empty list: every profile and none
    r.profileIDs = std::vector<std::string>{"home"};
    EXPECT_FALSE(candidate(r));  // no active profile
    // Relies on the order of the built-in profiles: the first must have the id "home" and the
    // third a different one.
    profile = NetworkProfile::builtIns()[0];
    EXPECT_TRUE(candidate(r));
    profile = NetworkProfile::builtIns()[2];
    EXPECT_FALSE(candidate(r));
}

// The flow starts out outbound with remote port 443 and local port 50000. The steps must stay in
// order, because changes to the flow are not undone.
TEST_F(Candidate, DirectionProtocolAndPort) {
    FirewallRule r = rule(RuleAction::block);
    r.direction = RuleDirection::inbound;
    EXPECT_FALSE(candidate(r));
    r.direction = RuleDirection::outbound;
    EXPECT_TRUE(candidate(r));

    r.proto = RuleProtocol::udp;
    EXPECT_FALSE(candidate(r));
    // The flow keeps this protocol to the end of the test, so the port checks below also show that
    // a port rule can match a flow that is neither TCP nor UDP.
    facts.proto = FlowProtocol::other;
    r.proto = RuleProtocol::tcp;
    EXPECT_FALSE(candidate(r));  // protocol other matches only any
    r.proto = RuleProtocol::any;
    EXPECT_TRUE(candidate(r));

    r.port = PortMatch::single(443);
    EXPECT_TRUE(candidate(r));
    // Both ends of a range belong to it: 1 to 442 just misses port 443, while 443 to 443 matches
    // it.
    r.port = PortMatch::range(1, 442);
    EXPECT_FALSE(candidate(r));
    r.port = PortMatch::range(443, 443);
    EXPECT_TRUE(candidate(r));
    facts.remotePort.reset();
    EXPECT_FALSE(candidate(r));  // a port rule never matches a flow without that port
    r.port = PortMatch::any();
    EXPECT_TRUE(candidate(r));

    // Inbound flows are matched with their local port.
    r.direction = RuleDirection::any;
    r.port = PortMatch::single(50000);
    EXPECT_FALSE(candidate(r));
    // Only the direction changes here and the remote port is still empty, so the match can come
    // from nothing but the local port 50000.
    facts.direction = FlowDirection::inbound;
    EXPECT_TRUE(candidate(r));
}

// Local network rows go by the scope, which is why loopback and multicast pass. Host rows need the
// same name after trimming, lower-casing and dropping end dots, domain rows also take subdomains,
// and address rows compare parsed values.
TEST(RemoteMatches, Table) {
    struct Case {
        RemoteMatch remote;
        std::optional<std::string> host;
        std::optional<std::string> address;
        NetScope scope;
        bool matches;
    };
    const Case cases[] = {
        {RemoteMatch::any(), std::nullopt, std::nullopt, NetScope::unknown, true},
        {RemoteMatch::localNetwork(), std::nullopt, "10.0.0.1", NetScope::localNetwork, true},
        {RemoteMatch::localNetwork(), std::nullopt, "::1", NetScope::loopback, true},
        {RemoteMatch::localNetwork(), std::nullopt, "224.0.0.1", NetScope::multicast, true},
        {RemoteMatch::localNetwork(), std::nullopt, "0.0.0.0", NetScope::unknown, false},
        {RemoteMatch::localNetwork(), std::nullopt, "1.1.1.1", NetScope::internet, false},
        {RemoteMatch::host(" Example.COM.. "), "example.com", std::nullopt, NetScope::internet,
         true},
        {RemoteMatch::host("example.com"), "www.example.com", std::nullopt, NetScope::internet,
         false},
        {RemoteMatch::host("example.com"), std::nullopt, "93.184.216.34", NetScope::internet,
         false},
        {RemoteMatch::domain("Example.com"), "WWW.example.com.", std::nullopt, NetScope::internet,
         true},
        {RemoteMatch::domain("example.com"), "example.com", std::nullopt, NetScope::internet, true},
        {RemoteMatch::domain("example.com"), "badexample.com", std::nullopt, NetScope::internet,
         false},
        {RemoteMatch::ip("93.184.216.34"), "example.com", std::nullopt, NetScope::internet,
         false},  // only a host name
        {RemoteMatch::ip("::ffff:10.0.0.1"), std::nullopt, "10.0.0.1", NetScope::localNetwork,
         true},
        {RemoteMatch::ip("10.0.0.1"), std::nullopt, "10.0.0.2", NetScope::localNetwork, false},
        {RemoteMatch::ip("nonsense"), std::nullopt, "10.0.0.1", NetScope::localNetwork, false},
        {RemoteMatch::ip("10.0.0.1"), std::nullopt, "nonsense", NetScope::unknown, false},
        {RemoteMatch::cidr("10.0.0.0/8"), std::nullopt, "10.200.0.1", NetScope::localNetwork, true},
        {RemoteMatch::cidr("10.0.0.0/8"), std::nullopt, "11.0.0.1", NetScope::internet, false},
        {RemoteMatch::cidr("10.0.0.0/8"), std::nullopt, "::a00:1", NetScope::internet, false},
        {RemoteMatch::cidr("10.0.0.0/40"), std::nullopt, "10.0.0.0", NetScope::localNetwork, false},
        {RemoteMatch::cidr("fd00::/8"), std::nullopt, "fd12::1", NetScope::localNetwork, true},
    };
    for (const auto& c : cases) {
        // The scope comes from the row and replaces the one set by the helper, so it is tested
        // independently of the address.
        FlowFacts f = flow(app("x"), c.host, c.address);
        f.scope = c.scope;
        EXPECT_EQ(remoteMatches(c.remote, f), c.matches)
            << c.host.value_or("-") << " " << c.address.value_or("-");
    }
}

TEST(RuleOrders, PermanentAndTemporary) {
    // Equal specificity: block beats a later allow; equal action: the later change wins.
    const FirewallRule allowLater = rule(RuleAction::allow, "A", RemoteMatch::any(), 1);
    // The last argument is the age of the rule's last change: 1 is the newest of the five and 99
    // the oldest.
    const FirewallRule blockEarlier = rule(RuleAction::block, "A", RemoteMatch::any(), 50);
    const FirewallRule askMiddle = rule(RuleAction::ask, "A", RemoteMatch::any(), 20);
    const FirewallRule blockLatest = rule(RuleAction::block, "A", RemoteMatch::any(), 5);
    const FirewallRule specific = rule(RuleAction::allow, "A", RemoteMatch::host("h"), 99);
    std::vector<const FirewallRule*> list = {&allowLater, &blockEarlier, &askMiddle, &blockLatest,
                                             &specific};
    // The host rule comes first although it is the oldest. Among the equally specific ones block
    // precedes ask and ask precedes allow, and the two blocks go by age, 5 before 50.
    sortPermanent(list);
    EXPECT_EQ(list, (std::vector<const FirewallRule*>{&specific, &blockLatest, &blockEarlier,
                                                      &askMiddle, &allowLater}));
    // Here the time of change decides, giving ages 1, 5, 20, 50, 99; neither the block action nor
    // the narrower destination moves a rule forward.
    sortTemporary(list);
    EXPECT_EQ(list, (std::vector<const FirewallRule*>{&allowLater, &blockLatest, &askMiddle,
                                                      &blockEarlier, &specific}));
    // Ties keep the policy's order.
    FirewallRule twin = blockLatest;
    // The twins now differ in nothing but a random id, so an order that looked at ids would swap
    // them in about half of the runs.
    twin.id = UUID::random();
    std::vector<const FirewallRule*> twins = {&twin, &blockLatest};
    sortPermanent(twins);
    EXPECT_EQ(twins.front(), &twin);
    sortTemporary(twins);
    EXPECT_EQ(twins.front(), &twin);
}

}  // namespace
}  // namespace velmora
