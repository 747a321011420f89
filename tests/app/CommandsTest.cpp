// The command channel: replies and their policies, toasts and their clearing, the named
// senders, the DNS and profile senders, the DNS-proxy sync and the pending new-app mode.
#include <gtest/gtest.h>

#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;
using testing::ModelHarness;

// Reads the newest command still waiting for a reply. std::get throws if it holds another kind, so
// the call also checks the type. At least one command must be pending. The result refers into
// link.commands, so a test that replies or sends before it is done with the value copies it first.
template <class Case>
const Case& lastCommand(ModelHarness& h) {
    return std::get<Case>(h.link.commands.back().command.value);
}

// Answers whatever connecting itself sent, so a test starts with an empty command queue and can
// count its own commands from zero.
struct Connected : ModelHarness {
    Connected() {
        connectWith(fx::snapshot());
        while (!link.commands.empty()) link.replyCommand(ok());
        run();
    }
};

// Quiet hides only the text of a success, while a failure shows either way. An empty message still
// makes a toast and a missing one doesn't, except that a failure without a message gets a standard
// text.
TEST(Commands, QuietAndLoudRepliesAndTheirToasts) {
    struct Case {
        bool quiet;
        CommandResult reply;
        std::optional<std::string> toast;
        // Compared only when a toast is expected, so its value in the other rows has no effect.
        Tone tone;
    };
    const Case cases[] = {
        {true, {true, "Done.", std::nullopt}, std::nullopt, Tone::secure},
        {false, {true, "Done.", std::nullopt}, "Done.", Tone::secure},
        {false, {true, "", std::nullopt}, "", Tone::secure},
        {false, {true, std::nullopt, std::nullopt}, std::nullopt, Tone::secure},
        {true, {false, "No such rule.", std::nullopt}, "No such rule.", Tone::danger},
        {true, {false, std::nullopt, std::nullopt}, "That didn't work.", Tone::danger},
    };
    for (const Case& c : cases) {
        Connected h;
        std::optional<CommandResult> returned;
        h.model->send(FilterCommand{FilterCommand::ClearHistory{}}, c.quiet,
                      [&](const CommandResult& r) { returned = r; });
        h.link.replyCommand(c.reply);
        h.run();
        ASSERT_TRUE(returned);
        EXPECT_EQ(returned->ok, c.reply.ok);
        // Stops here on a mismatch, because the lines below read the toast without checking it
        // again.
        ASSERT_EQ(h.state().toast.has_value(), c.toast.has_value());
        if (c.toast) {
            EXPECT_EQ(h.state().toast->message, *c.toast);
            EXPECT_EQ(h.state().toast->tone, c.tone);
        }
    }
}

// The reply's policy is what the service holds now. Dropping it because the command failed would
// leave the model showing settings that are no longer in force.
TEST(Commands, AReplysPolicyReplacesTheCopyEvenOnFailure) {
    Connected h;
    Policy theirs = Policy::defaults();
    theirs.settings.lockdown = true;
    h.model->send(FilterCommand{FilterCommand::ResetToDefaults{}}, false);
    h.link.replyCommand(h.failed("Refused.", theirs));
    h.run();
    EXPECT_TRUE(h.state().policy.settings.lockdown);
}

// The first toast would clear at 4.0 seconds and the second, shown at 3.0, at 7.0. The checks fall
// at 4.5, 6.9 and 7.1, so a timer that cleared whatever toast it found would fail the first of
// them.
TEST(Commands, ToastsClearAfterFourSecondsUnlessReplaced) {
    Connected h;
    h.model->showToast("First", Tone::info);
    h.advance(3.0);
    h.model->showToast("Second", Tone::warning);
    h.advance(1.5);  // the first one's timer passes: the second stays
    ASSERT_TRUE(h.state().toast);
    EXPECT_EQ(h.state().toast->message, "Second");
    h.advance(2.4);
    EXPECT_TRUE(h.state().toast);
    h.advance(0.2);
    EXPECT_FALSE(h.state().toast);
}

// The model changes its own copy before the service answers. The fallback reply after a disconnect
// carries no policy, so nothing overwrites that copy and the pause stays next to the error toast.
TEST(Commands, PauseTurnsThePausedStateOnAtOnceAndStaysWhenUnreachable) {
    ModelHarness h;
    h.connectWith(fx::snapshot());
    h.model->pauseAppRules(300.0);
    EXPECT_EQ(h.state().policy.settings.rulesPausedUntil, h.now() + 300.0);
    EXPECT_EQ(h.model->firewallState(), FirewallState::paused);
    const auto& sent = lastCommand<FilterCommand::SetSettings>(h);
    EXPECT_EQ(sent.settings.rulesPausedUntil, h.now() + 300.0);
    h.link.handleDisconnect();  // the pending command falls back: no policy in the reply
    h.run();
    // The clock hasn't moved since the start, so fx::kNow and h.now() are the same moment.
    EXPECT_EQ(h.state().policy.settings.rulesPausedUntil, fx::kNow + 300.0);
    EXPECT_EQ(h.state().toast->message, "The firewall extension isn't reachable right now.");
}

// SetSettings carries the whole settings, built from the model's current copy. None of the three
// commands is answered, so each must include the change made before it, or lockdown would undo the
// pause.
TEST(Commands, PauseWithoutEndResumeAndLockdownSendWholeSettings) {
    Connected h;
    // A pause without an end is stored as the distant future, because an absent date means that
    // the rules aren't paused.
    h.model->pauseAppRules(std::nullopt);
    EXPECT_EQ(lastCommand<FilterCommand::SetSettings>(h).settings.rulesPausedUntil,
              Date::distantFuture());
    h.model->setLockdown(true);
    const auto& lockdown = lastCommand<FilterCommand::SetSettings>(h).settings;
    EXPECT_TRUE(lockdown.lockdown);
    EXPECT_EQ(lockdown.rulesPausedUntil, Date::distantFuture());  // as it stood after the pause
    h.model->resumeAppRules();
    EXPECT_FALSE(lastCommand<FilterCommand::SetSettings>(h).settings.rulesPausedUntil);
    EXPECT_EQ(h.link.commands.size(), 3u);
    EXPECT_EQ(h.model->firewallState(), FirewallState::lockdown);
}

// The name and path come from the app's profile if there is one, then from a connection record,
// and at last fall back to "App" and an empty path. The command is sent in all three cases.
TEST(Commands, AppPermissionNamesTheAppFromItsProfileARecordOrNothing) {
    Connected h;
    h.model->setAppPermission(fx::appKey(1), FlowDirection::inbound, RuleAction::block);
    auto sent = lastCommand<FilterCommand::SetAppPermission>(h);
    EXPECT_EQ(sent.appName, "App 1");
    EXPECT_EQ(sent.appPath, "/usr/bin/app1");
    EXPECT_EQ(sent.direction, FlowDirection::inbound);
    EXPECT_EQ(sent.action, RuleAction::block);

    LiveDelta lost = fx::quietDelta(h.state().counters);  // a record of an app not in the registry
    lost.updated.push_back(fx::record(500, {.app = 42}));
    h.link.pushDelta(lost);
    // No action is passed on as an absent one, not replaced by a default.
    h.model->setAppPermission(fx::appKey(42), FlowDirection::outbound, std::nullopt);
    sent = lastCommand<FilterCommand::SetAppPermission>(h);
    EXPECT_EQ(sent.appName, "App 42");
    EXPECT_FALSE(sent.action);

    h.model->setAppPermission("path:/nowhere", FlowDirection::outbound, RuleAction::allow);
    sent = lastCommand<FilterCommand::SetAppPermission>(h);
    EXPECT_EQ(sent.appName, "App");
    EXPECT_EQ(sent.appPath, "");
}

// Only an enabled, permanent rule for the exact direction, with any remote and any protocol,
// counts as the app's own setting. Each of the first five rules breaks one of these conditions and
// says ask, so a wrong match would show up as ask instead of block.
TEST(Commands, AppRuleActionTakesTheFirstWholeAppRule) {
    Connected h;
    Policy p = Policy::defaults();
    auto rule = [&](RuleAction action) {
        FirewallRule r;
        r.appKey = "k";
        r.direction = RuleDirection::outbound;
        r.action = action;
        return r;
    };
    FirewallRule disabled = rule(RuleAction::ask);
    disabled.enabled = false;
    FirewallRule temporary = rule(RuleAction::ask);
    // Still 60 seconds from expiring, so it is passed over for being temporary, not for being out
    // of date.
    temporary.expires = fx::kNow + 60;
    FirewallRule anyDirection = rule(RuleAction::ask);
    anyDirection.direction = RuleDirection::any;
    FirewallRule toHost = rule(RuleAction::ask);
    toHost.remote = RemoteMatch::host("example.com");
    FirewallRule udpOnly = rule(RuleAction::ask);
    udpOnly.proto = RuleProtocol::udp;
    // The order is part of the test: the five rules that must not match come first, and block
    // stands before allow to show that the first match wins.
    p.rules = {disabled, temporary, anyDirection, toHost, udpOnly, rule(RuleAction::block),
               rule(RuleAction::allow)};
    // The command only serves as a carrier: its reply brings the prepared policy into the model.
    h.model->send(FilterCommand{FilterCommand::ClearHistory{}}, true);
    h.link.replyCommand(h.ok(std::nullopt, p));
    h.run();
    EXPECT_EQ(h.model->appRuleAction("k", FlowDirection::outbound), RuleAction::block);
    EXPECT_EQ(h.model->appRuleAction("k", FlowDirection::inbound), std::nullopt);
    EXPECT_EQ(h.model->appRuleAction("other", FlowDirection::outbound), std::nullopt);
}

// The rule's remote is the host name if it is known for certain, else the address, else any
// destination. The model's own toast appears only after a success, and a failure shows the
// service's text instead.
TEST(Commands, BlockAndAllowDestinationMakeRulesAndToastOnlyOnSuccess) {
    Connected h;
    ConnectionRecord inferred = fx::record(1, {.app = 2, .direction = FlowDirection::inbound});
    // The record has both a host and an address. As the host is only a guess, the rule must use
    // the address, or it could block a name the app never contacted.
    inferred.hostIsInferred = true;
    h.model->blockDestination(inferred);
    const FirewallRule rule = lastCommand<FilterCommand::UpsertRule>(h).rule;
    EXPECT_EQ(rule.remote, RemoteMatch::ip("203.0.113.5"));
    EXPECT_EQ(rule.direction, RuleDirection::inbound);
    EXPECT_EQ(rule.action, RuleAction::block);
    EXPECT_EQ(rule.appKey, fx::appKey(2));
    EXPECT_EQ(rule.appName, "App 2");
    EXPECT_EQ(rule.created, h.now());
    // The rule holds for the app without a code hash, an end date or a limit to certain profiles.
    EXPECT_FALSE(rule.appCDHash || rule.expires || rule.profileIDs);
    h.link.replyCommand(h.ok());
    h.run();
    EXPECT_EQ(h.state().toast->message, "Blocked App 2 \u2192 203.0.113.5");
    EXPECT_EQ(h.state().toast->tone, Tone::secure);

    h.model->allowDestination(fx::record(2, {.host = std::nullopt, .address = std::nullopt}));
    EXPECT_EQ(lastCommand<FilterCommand::UpsertRule>(h).rule.remote, RemoteMatch::any());
    h.link.replyCommand(h.ok());
    h.run();
    EXPECT_EQ(h.state().toast->message, "Allowed App 0 \u2192 Any destination");

    h.model->blockDestination(fx::record(3));
    EXPECT_EQ(lastCommand<FilterCommand::UpsertRule>(h).rule.remote,
              RemoteMatch::host("example.com"));
    h.link.replyCommand(h.failed("That rule isn't valid."));
    h.run();
    EXPECT_EQ(h.state().toast->message, "That rule isn't valid.");
    EXPECT_EQ(h.state().toast->tone, Tone::danger);
}

// Checks each sender's quiet flag from outside, by whether a successful reply produces a toast.
TEST(Commands, ScreenCommandsCarryTheirQuietFlags) {
    struct Case {
        std::function<void(AppModel&)> call;
        bool showsSuccess;
    };
    const Case cases[] = {
        {[](AppModel& m) { m.upsertRule(FirewallRule{}); }, false},
        {[](AppModel& m) { m.deleteRule(UUID::random()); }, false},
        {[](AppModel& m) { m.markReviewed("k"); }, false},
        {[](AppModel& m) { m.trustChangedApp("k"); }, true},
        {[](AppModel& m) { m.replaceRules({}, RuleProvenance::imported); }, true},
        {[](AppModel& m) { m.resetToDefaults(); }, true},
        {[](AppModel& m) { m.restoreConnectivity(); }, true},
        {[](AppModel& m) { m.clearHistory(); }, true},
        {[](AppModel& m) { m.assignNetwork("gw:1", "work", std::nullopt); }, false},
        {[](AppModel& m) { m.forgetNetwork("gw:1"); }, false},
    };
    for (const Case& c : cases) {
        Connected h;
        c.call(*h.model);
        ASSERT_EQ(h.link.commands.size(), 1u);
        // The reply has a text in every case, so a missing toast can only come from the quiet
        // flag.
        h.link.replyCommand(h.ok("History deleted from this computer."));
        h.run();
        EXPECT_EQ(h.state().toast.has_value(), c.showsSuccess);
    }
}

TEST(Commands, ProfilesChangeAtOnceAndSyncTheDNSProxyAfterTheReply) {
    Connected h;
    const auto before = h.state().policy;
    // An absent argument keeps the current value, and the command still carries the complete
    // profile settings.
    h.model->updateProfiles(std::nullopt, false, std::nullopt);
    EXPECT_FALSE(h.state().policy.profilesEnabled);
    const auto sent = lastCommand<FilterCommand::SetProfiles>(h);
    EXPECT_EQ(sent.profiles, before.profiles);
    EXPECT_EQ(sent.newNetworkProfile, before.newNetworkProfile);
    EXPECT_FALSE(sent.profilesEnabled);

    auto profiles = before.profiles;
    profiles[1].dnsFiltering = true;
    h.model->updateProfiles(profiles, true, "work");
    EXPECT_TRUE(h.extensions.dnsProxyRequests.empty());  // not before the reply
    // Answers the first update, and the next line answers the second. Both replies lead to a sync,
    // but only one switch request follows, since the proxy needs turning on just once.
    h.link.replyCommand(h.ok());
    h.link.replyCommand(h.failed());  // the sync runs after a failure too
    h.run();
    EXPECT_EQ(h.extensions.dnsProxyRequests, std::vector<bool>{true});
    EXPECT_TRUE(h.state().dnsProxyEnabled);
}

// The second argument asks for a forced list check. The proxy sync and that check follow the reply
// whether it succeeded or not, and the callback runs once the reply is handled.
TEST(Commands, SetDNSSyncsAndForcesAListCheckOnlyWhenAsked) {
    Connected h;
    // Drops the checks recorded while connecting, so only those made by setDNS are counted.
    h.recorded.blocklistChecks.clear();
    DNSSettings dns;
    dns.enabled = true;
    // Puts the settings into the model's copy first, because the sync decides from that copy
    // whether the proxy is wanted.
    h.model->setPolicyDNS(dns);
    bool done = false;
    h.model->setDNS(dns, false, [&] { done = true; });
    h.link.replyCommand(h.ok());
    h.run();
    EXPECT_TRUE(done);
    EXPECT_TRUE(h.recorded.blocklistChecks.empty());
    EXPECT_EQ(h.extensions.dnsProxyRequests, std::vector<bool>{true});

    h.model->setDNS(dns, true);
    h.link.replyCommand(h.failed());
    h.run();
    EXPECT_EQ(h.recorded.blocklistChecks, std::vector<bool>{true});
}

// The sync compares what the policy wants with the proxy's actual state and makes a request only
// when they differ.
TEST(DNSProxySync, SwitchesOnlyWhenItDiffersAndReportsFailures) {
    Connected h;
    h.extensions.dnsProxy = {false, false};
    h.model->setDNSProxy();  // not wanted, already off
    h.run();
    EXPECT_TRUE(h.extensions.dnsProxyRequests.empty());
    EXPECT_FALSE(h.state().dnsProxyEnabled);

    DNSSettings dns;
    dns.enabled = true;
    h.model->setPolicyDNS(dns);
    h.extensions.setDNSProxyError = "The helper refused the change.";
    h.model->setDNSProxy();
    h.run();
    EXPECT_EQ(h.extensions.dnsProxyRequests, std::vector<bool>{true});
    EXPECT_EQ(h.state().toast->message,
              "DNS filtering couldn't be switched on: The helper refused the change.");
    // The state stays off after a failure, so the difference remains and the next call tries
    // again.
    EXPECT_FALSE(h.state().dnsProxyEnabled);

    h.extensions.setDNSProxyError.reset();
    h.model->setDNSProxy();
    h.run();
    EXPECT_TRUE(h.state().dnsProxyEnabled);
}

// The stored mode is removed only after the service accepts it. If it were removed on sending, a
// refused command would lose the user's choice.
TEST(PendingNewAppMode, AppliedOnceAndKeptUntilTheServiceTookIt) {
    ModelHarness h;
    // Set before connecting, which is why this test doesn't use Connected: the first snapshot is
    // what triggers the step.
    h.preferences.set(prefkeys::pendingNewAppMode, std::string("block"));
    h.connectWith(fx::snapshot());
    EXPECT_EQ(h.state().policy.settings.newAppMode, NewAppMode::block);  // at once
    ASSERT_FALSE(h.link.commands.empty());
    EXPECT_EQ(std::get<FilterCommand::SetSettings>(h.link.commands.front().command.value)
                  .settings.newAppMode,
              NewAppMode::block);
    EXPECT_TRUE(h.preferences.contains(prefkeys::pendingNewAppMode));
    h.link.replyCommand(h.failed());  // refused: kept for the next refresh
    h.run();
    EXPECT_TRUE(h.preferences.contains(prefkeys::pendingNewAppMode));

    h.model->refresh();
    // The new snapshot brings back the service's own mode, which still differs from the stored
    // one, so the command is sent again.
    h.link.replySnapshot(fx::snapshot());
    h.run();
    ASSERT_FALSE(h.link.commands.empty());
    h.link.replyCommand(h.ok());
    h.run();
    EXPECT_FALSE(h.preferences.contains(prefkeys::pendingNewAppMode));
}

// A mode the service already has needs no command and is dropped at once. An unknown text is
// neither sent nor removed.
TEST(PendingNewAppMode, EqualModesAreDroppedAndInvalidOnesKept) {
    ModelHarness same;
    same.preferences.set(prefkeys::pendingNewAppMode, std::string("allowAndNotify"));
    same.connectWith(fx::snapshot());
    EXPECT_FALSE(same.preferences.contains(prefkeys::pendingNewAppMode));
    // Connecting may send other commands, so this looks for the one kind that must be absent
    // instead of expecting an empty queue.
    for (const auto& call : same.link.commands) {
        EXPECT_FALSE(std::holds_alternative<FilterCommand::SetSettings>(call.command.value));
    }

    ModelHarness invalid;
    // Mode names are matched with their case, so "Block" isn't the valid "block".
    invalid.preferences.set(prefkeys::pendingNewAppMode, std::string("Block"));
    invalid.connectWith(fx::snapshot());
    EXPECT_TRUE(invalid.preferences.contains(prefkeys::pendingNewAppMode));
    for (const auto& call : invalid.link.commands) {
        EXPECT_FALSE(std::holds_alternative<FilterCommand::SetSettings>(call.command.value));
    }
}

// Without a snapshot the service's policy isn't known, so there is nothing to compare the stored
// mode or the proxy with. Both steps wait, and the model keeps its default mode.
TEST(PendingNewAppMode, AnUnreachableRefreshRunsNeitherStep) {
    ModelHarness h;
    h.preferences.set(prefkeys::pendingNewAppMode, std::string("ask"));
    h.model->start();
    h.run();
    h.link.replySnapshot(std::nullopt);
    h.run();
    EXPECT_TRUE(h.link.commands.empty());
    EXPECT_TRUE(h.extensions.dnsProxyRequests.empty());
    EXPECT_EQ(h.state().policy.settings.newAppMode, NewAppMode::allowAndNotify);
}

// A request stays in the model until a screen asks for it, so it isn't lost if that screen doesn't
// exist yet. Taking it clears it, so it is acted on once.
TEST(Handoffs, HeldUntilTaken) {
    ModelHarness h;
    h.model->requestSearchFocus();
    h.model->requestNewRule(fx::appKey(3));
    EXPECT_TRUE(h.model->takeSearchFocusRequest());
    EXPECT_FALSE(h.model->takeSearchFocusRequest());
    EXPECT_EQ(h.model->takeNewRuleRequest(), fx::appKey(3));
    EXPECT_EQ(h.model->takeNewRuleRequest(), std::nullopt);
}

}  // namespace
}  // namespace velmora
