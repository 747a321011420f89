/*
 * Runs the decision engine through a table of scenarios and checks the action, the stage that
 * decided, the exact reason, the review flag and the deciding rule. Each scenario starts from the
 * same plain setting, an outbound internet flow from Browser with no rules, and its step changes
 * only what matters. Small step makers are joined with all() and applied before the context is
 * built from the setting. Every scenario is decided twice, with and without a prepared policy, and
 * both results must meet the same expectations. Where two stages could decide, the expected stage
 * records which comes first. A last test fixes the text form of the stages.
 */
#include "filter/engine/Engine.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "filter/engine/UntilText.hpp"
#include "tests/filter/engine/EngineTestSupport.hpp"

namespace velmora {
namespace {

using namespace velmora::testing;

// One scenario: a policy, the context's switches and a flow, and what the engine must say.
// What a scenario sets up: the policy, the flow and the context's switches.
struct Setting {
    // The policy and the facts come first because the test fills just these two by position and
    // leaves the switches below at their defaults.
    Policy policy;
    FlowFacts facts;
    // With the tunnel up the kill switch has nothing to block, even in strict mode, so its
    // scenarios need tunnelDown as well.
    bool tunnelUp = true;
    bool identityChanged = false;
    // Without a profile the profile stage has no say, and a flow goes on to the later stages.
    std::optional<NetworkProfile> profile{};
    bool blockDNSBypass = false;
};
using Step = std::function<void(Setting&)>;

// The expected values are complete: a scenario that reaches the right action at the wrong stage,
// or with other words, fails.
struct Scenario {
    const char* what;
    // Changes the default setting in place; the test calls it once, before anything reads the
    // setting.
    Step setUp;
    RuleAction action;
    DecisionStage stage;
    std::string reason;
    // Counts from 0 in the order given to rules(). Left empty, it demands that the decision name
    // no rule at all.
    std::optional<std::size_t> rule{};  // index of the deciding rule
};

// The name is used as the identifier too, and it appears in the expected reasons, as in "The
// Public network profile blocks all incoming connections."
NetworkProfile profileNamed(const char* name, InboundPolicy inbound, bool allowLocal) {
    NetworkProfile p;
    p.id = name;
    p.name = name;
    p.inbound = inbound;
    p.allowLocalNetwork = allowLocal;
    return p;
}

// Has a developer signature but no signing identifier, so no stage gives it special treatment. Its
// key is "key:Browser", the same key that rule() builds for "Browser", which is how the rules
// below apply to it.
const AppIdentity kBrowser = app("Browser");
// Carries both a signing identifier and a team identifier, and is expected to pass at the
// essential stage even under lockdown.
const AppIdentity kVelmora =
    app("VelmoraVPN", SignerKind::developerID, "net.velmoravpn.client", "K8RW2TF417");
// The signer matters as much as the identifier: the table gives the same identifier to a
// developer-signed program, and lockdown blocks that one.
const AppIdentity kResponder = app("mDNSResponder", SignerKind::apple, "com.apple.mDNSResponder");
const AppIdentity kCaptive = app("captiveagent", SignerKind::apple, "com.apple.captiveagent");
// A Linux daemon with a "deb:" identifier uses the same signer kind as Apple software, so both
// take the same path through the essential stage.
const AppIdentity kResolved =
    app("systemd-resolved", SignerKind::apple, "deb:systemd-resolved:systemd-resolved");

void lockdown(Setting& s) {
    s.policy.settings.lockdown = true;
}
// Both allowances are on by default, so a scenario names only the one it turns off. The values are
// captured by copy because the step runs long after this call has returned.
auto killSwitch(KillSwitchMode mode, bool lan = true, bool captive = true) {
    return [=](Setting& s) {
        s.policy.settings.killSwitch = mode;
        s.policy.settings.killSwitchAllowsLAN = lan;
        s.policy.settings.killSwitchAllowsCaptivePortal = captive;
    };
}
// Replaces the whole identity, key included, so rules made for Browser no longer apply to the
// flow.
auto as(AppIdentity identity) {
    return [identity](Setting& s) { s.facts.identity = identity; };
}
// Runs the steps from left to right through a comma fold, so when two steps set the same field the
// later one wins. The steps are stored by copy, which lets the result outlive the arguments.
template <class... F>
auto all(F... steps) {
    return [=](Setting& s) { (steps(s), ...); };
}
auto scope(NetScope s) {
    // The capture renames the argument because the lambda's own parameter is also called s.
    return [scope = s](Setting& s) { s.facts.scope = scope; };
}
void inbound(Setting& s) {
    s.facts.direction = FlowDirection::inbound;
}
void tunnelDown(Setting& s) {
    s.tunnelUp = false;
}
void changedCode(Setting& s) {
    s.identityChanged = true;
}
void dnsFiltering(Setting& s) {
    s.blockDNSBypass = true;
}
auto withProfile(NetworkProfile profile) {
    return [profile](Setting& s) { s.profile = profile; };
}
auto port(std::int64_t p) {
    return [p](Setting& s) { s.facts.remotePort = p; };
}
// Replaces the list instead of adding to it, so a scenario uses it once, with all its rules in
// order; their positions are what Scenario::rule refers to.
auto rules(std::vector<FirewallRule> list) {
    return [list](Setting& s) { s.policy.rules = list; };
}
auto mode(NewAppMode m) {
    return [m](Setting& s) { s.policy.settings.newAppMode = m; };
}
void trustOff(Setting& s) {
    s.policy.settings.trustAppleSoftware = false;
}
// Counts from the fixed kNow, not from the clock. An end equal to now is already over:
// pausedFor(1) still allows a blocked host, while pausedFor(0) lets the block rule decide.
auto pausedFor(double seconds) {
    return [seconds](Setting& s) { s.policy.settings.rulesPausedUntil = kNow + seconds; };
}
// An expiry makes a rule temporary, and as with a pause the end itself no longer counts: 60 gives
// a live rule, 0 an expired one.
FirewallRule temporary(FirewallRule r, double expiresIn) {
    r.expires = kNow + expiresIn;
    return r;
}
// In the table the provenance changes only the opening words of the reason: "You chose this when
// asked", "Built-in rule" or, for an imported rule, "Your rule".
FirewallRule withProvenance(FirewallRule r, RuleProvenance provenance) {
    r.provenance = provenance;
    return r;
}

// The expected texts are written out in full here, so a changed word in the engine's messages
// shows up as a failure.
const std::string kLoopback =
    "Traffic to this computer itself (loopback) never leaves the computer.";
const std::string kLockdown =
    "Lockdown is on. Only VelmoraVPN and essential system services can connect.";
// Also expected for a flow of unknown scope, which the kill switch treats like internet traffic.
const std::string kKillInternet =
    "VelmoraVPN isn't connected. The kill switch blocks internet traffic outside the tunnel.";
// The mode is the name shown to the user, "Strict" or "VPN only", not the name of the enum value.
std::string killLocal(const char* mode) {
    return std::string(
               "VelmoraVPN isn't connected and the kill switch is blocking local "
               "network traffic too (") +
           mode + ").";
}
// Expected wherever nothing earlier decides and no mode is set, so it also fixes the default for
// new apps: allow, and flag for review.
const std::string kNewAllow =
    "Browser has no rule yet. New apps are allowed and flagged for your review.";

// Many scenarios set two things against each other, such as an allow rule and the kill switch, so
// the stage that answers proves the order between them.
std::vector<Scenario> scenarios() {
    const FirewallRule allowAll = rule(RuleAction::allow, "Browser");
    // Applies to the default flow, whose host is example.com, and is more specific than allowAll.
    // A permanent rule like this still loses to a live temporary one.
    const FirewallRule blockHost =
        rule(RuleAction::block, "Browser", RemoteMatch::host("example.com"));
    // Unknown scope is handled differently by stage: the VPN-only kill switch blocks it as
    // internet traffic, while a local-only profile lets it in. Of two live temporary rules the
    // later change wins: one modified at kNow - 50 blocks, one at kNow - 10 allows, so the second,
    // index 1, decides. With changed code a temporary allow is put on hold and the engine asks,
    // but a temporary block still applies.
    return {
        {"loopback passes lockdown and the kill switch",
         all(lockdown, killSwitch(KillSwitchMode::strict), scope(NetScope::loopback), tunnelDown),
         RuleAction::allow, DecisionStage::essential, kLoopback},
        {"the maker's own program", all(lockdown, as(kVelmora)), RuleAction::allow,
         DecisionStage::essential,
         "VelmoraVPN is always allowed so the VPN can connect. Its VelmoraVPN code signature "
         "was verified."},
        {"an essential Apple service under lockdown", all(lockdown, as(kResponder)),
         RuleAction::allow, DecisionStage::essential,
         "DNS (mDNSResponder) is an essential system network service, so it's always allowed "
         "(VelmoraVPN needs it to connect)."},
        {"an essential Linux daemon", all(lockdown, as(kResolved)), RuleAction::allow,
         DecisionStage::essential,
         "DNS (systemd-resolved) is an essential system network service, so it's always allowed "
         "(VelmoraVPN needs it to connect)."},
        {"an essential identifier from another signer is nothing special",
         all(lockdown, as(app("fake", SignerKind::developerID, "com.apple.mDNSResponder"))),
         RuleAction::block, DecisionStage::lockdown, kLockdown},
        {"lockdown blocks the captive portal", all(lockdown, as(kCaptive)), RuleAction::block,
         DecisionStage::lockdown, kLockdown},
        {"captive portal allowed by the kill switch in VPN-only mode",
         all(killSwitch(KillSwitchMode::vpnOnly), as(kCaptive), tunnelDown), RuleAction::allow,
         DecisionStage::killSwitch,
         "Captive portal sign-in is allowed while VelmoraVPN isn't connected (Kill switch "
         "settings)."},
        {"captive portal blocked in strict mode",
         all(killSwitch(KillSwitchMode::strict), as(kCaptive), tunnelDown), RuleAction::block,
         DecisionStage::killSwitch, kKillInternet},
        {"captive portal blocked when its allowance is off",
         all(killSwitch(KillSwitchMode::vpnOnly, true, false), as(kCaptive), tunnelDown),
         RuleAction::block, DecisionStage::killSwitch, kKillInternet},
        {"kill switch blocks internet traffic",
         all(killSwitch(KillSwitchMode::vpnOnly), tunnelDown), RuleAction::block,
         DecisionStage::killSwitch, kKillInternet},
        {"kill switch is quiet while the tunnel is up", killSwitch(KillSwitchMode::strict),
         RuleAction::allow, DecisionStage::newApp, kNewAllow},
        {"VPN-only lets LAN through to the profile step",
         all(killSwitch(KillSwitchMode::vpnOnly), scope(NetScope::localNetwork), tunnelDown,
             withProfile(profileNamed("Public", InboundPolicy::rules, false))),
         RuleAction::block, DecisionStage::profile,
         "The Public network profile blocks connections to other devices on this network."},
        {"VPN-only lets multicast through",
         all(killSwitch(KillSwitchMode::vpnOnly), scope(NetScope::multicast), tunnelDown),
         RuleAction::allow, DecisionStage::newApp, kNewAllow},
        {"VPN-only blocks scope unknown with the internet text",
         all(killSwitch(KillSwitchMode::vpnOnly), scope(NetScope::unknown), tunnelDown),
         RuleAction::block, DecisionStage::killSwitch, kKillInternet},
        {"strict blocks local traffic",
         all(killSwitch(KillSwitchMode::strict), scope(NetScope::localNetwork), tunnelDown),
         RuleAction::block, DecisionStage::killSwitch, killLocal("Strict")},
        {"VPN-only without LAN blocks local traffic",
         all(killSwitch(KillSwitchMode::vpnOnly, false), scope(NetScope::multicast), tunnelDown),
         RuleAction::block, DecisionStage::killSwitch, killLocal("VPN only")},
        {"kill switch beats an allow rule",
         all(killSwitch(KillSwitchMode::vpnOnly), rules({allowAll}), tunnelDown), RuleAction::block,
         DecisionStage::killSwitch, kKillInternet},
        {"profile blocks all inbound, any scope",
         all(inbound, scope(NetScope::localNetwork),
             withProfile(profileNamed("Public", InboundPolicy::blockAll, true))),
         RuleAction::block, DecisionStage::profile,
         "The Public network profile blocks all incoming connections."},
        {"local-only profile blocks inbound from the internet",
         all(inbound, withProfile(profileNamed("Work", InboundPolicy::localOnly, true))),
         RuleAction::block, DecisionStage::profile,
         "The Work network profile only lets devices on this network connect in."},
        {"local-only profile passes inbound of scope unknown",
         all(inbound, scope(NetScope::unknown),
             withProfile(profileNamed("Work", InboundPolicy::localOnly, true))),
         RuleAction::allow, DecisionStage::newApp, kNewAllow},
        {"local-only profile passes inbound from the LAN",
         all(inbound, scope(NetScope::localNetwork),
             withProfile(profileNamed("Work", InboundPolicy::localOnly, true))),
         RuleAction::allow, DecisionStage::newApp, kNewAllow},
        {"DNS bypass on port 53", all(port(53), dnsFiltering), RuleAction::block,
         DecisionStage::dnsBypass,
         "DNS filtering is on, so apps can't send DNS straight to an outside server. They use "
         "the filtered system DNS instead."},
        {"DNS bypass is not judged for local flows",
         all(port(53), scope(NetScope::localNetwork), dnsFiltering), RuleAction::allow,
         DecisionStage::newApp, kNewAllow},
        {"DNS bypass is not judged while filtering is off", port(53), RuleAction::allow,
         DecisionStage::newApp, kNewAllow},
        {"paused rules allow over a block rule", all(pausedFor(1), rules({blockHost})),
         RuleAction::allow, DecisionStage::paused,
         "App rules are paused until " + untilText(kNow + 1) + "."},
        {"a pause ending now is over", all(pausedFor(0), rules({blockHost})), RuleAction::block,
         DecisionStage::rule, "Your rule: Block Browser · in and out · to example.com.", 0},
        {"a pause without an end",
         [](Setting& s) { s.policy.settings.rulesPausedUntil = Date::distantFuture(); },
         RuleAction::allow, DecisionStage::paused,
         "App rules are paused until you turn them back on."},
        {"a temporary allow beats a more specific permanent block",
         rules({blockHost, temporary(allowAll, 60)}), RuleAction::allow,
         DecisionStage::temporaryRule,
         "Temporary rule until " + untilText(kNow + 60) + ": Allow Browser · in and out.", 1},
        {"of two temporary rules the one changed last decides",
         rules({temporary(rule(RuleAction::block, "Browser", RemoteMatch::any(), 50), 60),
                temporary(rule(RuleAction::allow, "Browser", RemoteMatch::any(), 10), 60)}),
         RuleAction::allow, DecisionStage::temporaryRule,
         "Temporary rule until " + untilText(kNow + 60) + ": Allow Browser · in and out.", 1},
        {"an expired temporary rule is no candidate", rules({temporary(allowAll, 0), blockHost}),
         RuleAction::block, DecisionStage::rule,
         "Your rule: Block Browser · in and out · to example.com.", 1},
        {"a prompt answer", rules({withProvenance(allowAll, RuleProvenance::prompt)}),
         RuleAction::allow, DecisionStage::rule,
         "You chose this when asked: Allow Browser · in and out.", 0},
        {"a built-in rule", rules({withProvenance(allowAll, RuleProvenance::builtIn)}),
         RuleAction::allow, DecisionStage::rule, "Built-in rule: Allow Browser · in and out.", 0},
        {"an imported rule", rules({withProvenance(allowAll, RuleProvenance::imported)}),
         RuleAction::allow, DecisionStage::rule, "Your rule: Allow Browser · in and out.", 0},
        {"changed identity ignores a temporary allow",
         all(rules({temporary(allowAll, 60)}), changedCode), RuleAction::ask,
         DecisionStage::identityChanged,
         "Browser has changed since you made its rules (different signature or code). Its old "
         "permissions are on hold until you review it."},
        {"changed identity keeps a temporary block",
         all(rules({allowAll, temporary(rule(RuleAction::block, "Browser"), 60)}), changedCode),
         RuleAction::block, DecisionStage::identityChanged,
         "Browser has changed since you made its rules, and your block rule still applies: "
         "Block Browser · in and out.",
         1},
        {"the kernel is trusted whatever the setting",
         all(trustOff, as(app("kernel", SignerKind::kernel))), RuleAction::allow,
         DecisionStage::appleTrust, "Linux itself opened this connection, with no app attached."},
        {"Apple software is trusted", as(app("Mail", SignerKind::apple, "com.apple.mail")),
         RuleAction::allow, DecisionStage::appleTrust,
         "Debian software is trusted (Settings › Firewall › Trust Debian software)."},
        {"untrusted Apple software is a new app",
         all(trustOff, mode(NewAppMode::block), as(app("Mail", SignerKind::apple))),
         RuleAction::block, DecisionStage::newApp,
         "Mail has no rule yet. New apps are blocked until you allow them."},
        {"a new app is asked about", mode(NewAppMode::ask), RuleAction::ask, DecisionStage::newApp,
         "Browser has no rule yet, so you were asked."},
        {"a new app is allowed and flagged", mode(NewAppMode::allowAndNotify), RuleAction::allow,
         DecisionStage::newApp, kNewAllow},
    };
}

// Needs no state of its own, because each case builds a fresh setting from its parameter.
class EngineScenarios : public ::testing::TestWithParam<Scenario> {};

TEST_P(EngineScenarios, DecidesAtTheRightStageWithTheRightWords) {
    const Scenario& s = GetParam();
    SCOPED_TRACE(s.what);
    Setting setting{Policy{}, flow(kBrowser)};
    // Clears any rules a default policy brings along, so that the indexes in the table count only
    // the scenario's own.
    setting.policy.rules.clear();
    s.setUp(setting);
    const Policy& policy = setting.policy;
    const FlowFacts& facts = setting.facts;
    // Filled by position from the finished setting, so the order here must follow the fields of
    // EngineContext.
    const EngineContext context{policy, setting.tunnelUp, setting.identityChanged,
                                kNow,   profileOrNone(setting.profile),  setting.blockDNSBypass};
    // Built from the rules as the step left them; preparing them earlier would miss the scenario's
    // rules.
    const PreparedPolicy prepared(policy.rules);
    // Both ways of deciding must give the same answer. A failure message names the scenario
    // through the trace, but not which of the two calls went wrong.
    for (const Decision& d : {decide(facts, context), decide(facts, context, prepared)}) {
        EXPECT_EQ(d.action, s.action);
        EXPECT_EQ(d.stage, s.stage);
        EXPECT_EQ(d.reason, s.reason);
        // The flag depends on the stage alone, not on the action: a new app that is blocked is
        // marked too, and so is a changed app stopped by its own block rule.
        const bool review =
            s.stage == DecisionStage::newApp || s.stage == DecisionStage::identityChanged;
        EXPECT_EQ(d.markForReview, review);
        if (s.rule) {
            // Compares identifiers rather than positions, since a decision carries only the rule's
            // ID.
            EXPECT_EQ(d.ruleID, policy.rules[*s.rule].id);
        } else {
            EXPECT_EQ(d.ruleID, std::nullopt);
        }
    }
}

// Test names may hold only letters, digits and underscores, so the descriptions can't serve as
// names. The index can, but a scenario inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, EngineScenarios, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(DecisionStage, RawValuesAreTheStoredTexts) {
    // Listed in the order in which allCases() yields the stages, because the loop pairs the two by
    // position.
    const char* names[] = {"essential", "lockdown",   "killSwitch",    "profile",
                           "dnsBypass", "paused",     "temporaryRule", "identityChanged",
                           "rule",      "appleTrust", "newApp"};
    std::size_t i = 0;
    for (DecisionStage stage : allCases<DecisionStage>()) {
        EXPECT_EQ(toString(stage), names[i]);
        // The round trip matters for stored decisions: a text written from a stage must lead back
        // to the same stage.
        EXPECT_EQ(fromString<DecisionStage>(names[i]), stage);
        ++i;
    }
    // Catches a stage missing from the end of the list, which would merely end the loop early and
    // pass unnoticed.
    EXPECT_EQ(i, 11u);
    // Reading is case-sensitive, and an unknown or empty text gives no stage rather than a default
    // one.
    EXPECT_EQ(fromString<DecisionStage>("Rule"), std::nullopt);
    EXPECT_EQ(fromString<DecisionStage>(""), std::nullopt);
}

}  // namespace
}  // namespace velmora
