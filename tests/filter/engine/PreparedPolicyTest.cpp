// The prepared policy must decide exactly as a scan of the rules does.
#include "filter/engine/PreparedPolicy.hpp"

#include <gtest/gtest.h>

#include <random>

#include "filter/engine/Engine.hpp"
#include "tests/filter/engine/EngineTestSupport.hpp"

namespace velmora {
namespace {

using namespace velmora::testing;

// Draws rules, flows and profiles from short fixed lists with one seeded generator, so that rules
// and flows meet often and a failing round can be repeated. The sequence of draws is part of the
// seed: one more draw in any method changes what all later calls return.
class RandomWorld {
  public:
    explicit RandomWorld(unsigned seed) : rng_(seed) {}

    // The list must not be empty, as its size is the divisor. When a caller passes a braced list,
    // the reference points into a temporary, so the value has to be copied within the same
    // expression.
    template <class T>
    const T& pick(const std::vector<T>& options) {
        return options[rng_() % options.size()];
    }
    // The remainder runs from 0 to 99, so 70 is true for 0 to 69, 0 is never true and 100 always
    // is.
    bool chance(int percent) { return static_cast<int>(rng_() % 100) < percent; }

    FirewallRule rule() {
        FirewallRule r;
        // The remaining three in ten have no app key and so apply to every app. These are the
        // rules that the two ways of walking treat differently.
        if (chance(70)) {
            r.appName = pick(apps_);
            r.appKey = "key:" + *r.appName;
        }
        r.action = pick<RuleAction>({RuleAction::allow, RuleAction::block, RuleAction::ask});
        r.direction = pick<RuleDirection>(
            {RuleDirection::any, RuleDirection::outbound, RuleDirection::inbound});
        r.proto = pick<RuleProtocol>({RuleProtocol::any, RuleProtocol::tcp, RuleProtocol::udp});
        // Beside plain destinations the list has spellings that need normalising, names made of
        // dots alone, and addresses and prefixes that cannot be parsed. The prepared form has to
        // agree with the scan on these as well.
        r.remote = pick<RemoteMatch>(
            {RemoteMatch::any(), RemoteMatch::localNetwork(), RemoteMatch::domain("example.com"),
             RemoteMatch::domain("Example.COM."), RemoteMatch::domain("."),
             RemoteMatch::domain("com"), RemoteMatch::domain("a.io"), RemoteMatch::host("A.io"),
             RemoteMatch::host("www.example.com"), RemoteMatch::host(" WWW.example.com "),
             RemoteMatch::host("..."), RemoteMatch::ip("93.184.216.34"),
             RemoteMatch::ip("::ffff:10.0.0.1"), RemoteMatch::ip("bad"),
             RemoteMatch::cidr("10.0.0.0/8"), RemoteMatch::cidr("93.184.0.0/16"),
             RemoteMatch::cidr("fd00::/8"), RemoteMatch::cidr("10.0.0.0/99")});
        // The upper bound of 2^40 does not fit in 16 or 32 bits: cut to either it would be 0, and
        // the range from 400 would match nothing.
        r.port = pick<PortMatch>({PortMatch::any(), PortMatch::single(443), PortMatch::single(53),
                                  PortMatch::range(400, 500), PortMatch::single(50000),
                                  PortMatch::range(400, std::int64_t{1} << 40)});
        r.enabled = chance(90);
        // Offsets -10 and 0 give a rule that has already expired at kNow; 1 and 3600 give one that
        // still holds.
        if (chance(25)) r.expires = kNow + pick<double>({-10, 0, 1, 3600});
        r.provenance = pick<RuleProvenance>({RuleProvenance::user, RuleProvenance::prompt,
                                             RuleProvenance::builtIn, RuleProvenance::imported});
        if (chance(15)) {
            r.profileIDs = pick<std::vector<std::string>>({{}, {"home"}, {"work", "public"}});
        }
        r.modified = kNow - pick<double>({1, 2, 3});  // few values: many ties
        return r;
    }

    FlowFacts flowFacts() {
        FlowFacts f = testing::flow(app(pick(flowApps_)));
        f.direction = pick<FlowDirection>({FlowDirection::outbound, FlowDirection::inbound});
        f.proto = pick<FlowProtocol>({FlowProtocol::tcp, FlowProtocol::udp, FlowProtocol::other});
        // "badexample.com" and "xa.io" end in a domain from the rules without a dot before it,
        // which a plain comparison of endings would wrongly accept.
        f.remoteHost = pick<std::optional<std::string>>(
            {std::nullopt, "www.example.com", "example.com", "badexample.com", "WWW.Example.com.",
             "a.io", "x.a.io", "xa.io"});
        f.remoteAddress = pick<std::optional<std::string>>(
            {std::nullopt, "93.184.216.34", "10.0.0.1", "fd12::1", "::ffff:10.0.0.1", "garbage"});
        f.scope = pick<NetScope>({NetScope::internet, NetScope::localNetwork, NetScope::loopback,
                                  NetScope::multicast, NetScope::unknown});
        f.remotePort =
            pick<std::optional<std::int64_t>>({std::nullopt, 443, 53, 450, std::int64_t{1} << 35});
        f.localPort = pick<std::optional<std::int64_t>>({std::nullopt, 50000, 443});
        return f;
    }

    // Changes a copy of a built-in profile. The two settings are overwritten whichever profile was
    // drawn, so they are the same in every round that has one.
    std::optional<NetworkProfile> profile() {
        if (chance(40)) return std::nullopt;
        NetworkProfile p = pick(NetworkProfile::builtIns());
        p.allowLocalNetwork = true;
        p.inbound = InboundPolicy::rules;
        return p;
    }

  private:
    std::mt19937 rng_;
    const std::vector<std::string> apps_ = {"A", "B", "C", "D"};
    const std::vector<std::string> flowApps_ = {"A", "B", "C", "D", "Z"};  // Z has no rules
};

// Both ways of walking: the rules for every app filed with each app's own (the usual budget),
// and walked on their own beside them (no budget).
TEST(PreparedPolicy, DecidesAsTheScanOnRandomPolicies) {
    for (const bool merged : {true, false}) {
        SCOPED_TRACE(merged ? "merged" : "walked apart");
        // No draw depends on `merged`, so the same seed gives both passes the same rules, flows
        // and profiles.
        RandomWorld world(2026);
        int ruleDecisions = 0;
        for (int round = 0; round < 400; ++round) {
            Policy policy;
            policy.rules.clear();
            const int count = static_cast<int>(world.pick<int>({0, 1, 3, 10, 40}));
            for (int i = 0; i < count; ++i) policy.rules.push_back(world.rule());
            policy.settings.newAppMode = NewAppMode::ask;
            const PreparedPolicy prepared =
                merged ? PreparedPolicy(policy.rules) : PreparedPolicy(policy.rules, 0);
            for (int k = 0; k < 50; ++k) {
                const FlowFacts facts = world.flowFacts();
                const std::optional<NetworkProfile> profile = world.profile();
                const EngineContext context{policy, true, world.chance(20), kNow,
                                            profileOrNone(profile), false};
                const Decision scanned = decide(facts, context);
                // Compares the whole decision, not just its action. The first difference ends the
                // test, and the round and flow numbers show where in the sequence it arose.
                ASSERT_EQ(decide(facts, context, prepared), scanned)
                    << "round " << round << " flow " << k << ": " << scanned.reason;
                if (scanned.ruleID) ++ruleDecisions;
            }
        }
        // Out of 400 * 50 = 20000 flows in each pass, so more than one in twenty must have been
        // decided by a rule.
        EXPECT_GT(ruleDecisions, 1000);  // the rules decided often enough to mean something
    }
}

// The prepared form was made from no rules while the policy has one. Using it would miss the
// block, so decide has to notice the differing count and go by the policy's own rules.
TEST(PreparedPolicy, OneOfAnotherRuleCountIsIgnored) {
    Policy policy;
    policy.rules = {rule(RuleAction::block, "Browser")};
    const PreparedPolicy stale(std::vector<FirewallRule>{});
    const FlowFacts facts = flow(app("Browser"));
    const EngineContext context{policy, true, false, kNow, nullptr, false};
    const Decision d = decide(facts, context, stale);
    EXPECT_EQ(d.stage, DecisionStage::rule);
    EXPECT_EQ(d.ruleID, policy.rules[0].id);
}

}  // namespace
}  // namespace velmora
