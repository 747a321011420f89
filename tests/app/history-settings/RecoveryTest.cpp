// The recovery card's sequences over the scriptable extension manager: the order of their
// steps, what they show, the DNS proxy left alone while the firewall is off and synced once
// when it comes back.
#include <gtest/gtest.h>

#include "history-settings/SettingsHarness.hpp"

namespace velmora {
namespace {

using testing::SettingsHarness;
using Kind = ExtensionStatus::Kind;
using Log = std::vector<std::string>;

// Builds the rows afresh from the screen's current flags on each call, so a label read after an
// action shows the state that action left behind. Row 1 is the pause and row 2 the off/on switch,
// in the order recoveryRows gives them. The index is not checked, so a row past the end is
// undefined behaviour.
std::string label(const SettingsPresenter& screen, std::size_t row) {
    return recoveryRows(screen.paused(), screen.filterOff())[row].buttonLabel;
}

// Starts a sequence with the DNS proxy running and the policy wanting it, so a change to the proxy
// in a test comes from the step under test. The base harness has already connected and answered
// its commands by the time this constructor runs.
struct FilterOn : SettingsHarness {
    FilterOn() {
        extensions.dnsProxy = {true, true};
        Policy policy = state().policy;
        policy.dns.enabled = true;  // DNS filtering wanted
        model->setPolicyDNS(policy.dns);
        // Cleared last, so that whatever the policy edit made the extension manager do is not
        // counted in the exact log comparisons of the tests.
        extensions.log.clear();
    }
};

// Goes through the question twice. The cancelled round must leave the link without a command, and
// the confirmed one must send a single RestoreConnectivity whose reply supplies both the new
// policy and the toast text.
TEST(Recovery, RestoreAsksFirstAndSendsOneLoudCommand) {
    SettingsHarness h;
    h.screen->askRestore();
    EXPECT_EQ(h.screen->confirmation(), SettingsConfirmation::restore);
    h.screen->cancel();
    EXPECT_TRUE(h.link.commands.empty());

    h.screen->askRestore();
    h.screen->confirm();
    ASSERT_EQ(h.sent<FilterCommand::RestoreConnectivity>().size(), 1u);
    // The expected policy starts as a copy of the current one and travels back in the reply.
    // Comparing the whole policy afterwards shows that the app takes over what the filter
    // answered.
    Policy restored = h.state().policy;
    restored.settings.killSwitch = KillSwitchMode::off;
    restored.rules.clear();
    const std::string message =
        "Connectivity restored. Kill switch, Lockdown and DNS filtering are off, and 0 blocking "
        "rules are turned off (not deleted).";
    h.link.replyCommand(h.ok(message, restored));
    h.run();
    EXPECT_EQ(h.state().policy, restored);
    ASSERT_TRUE(h.state().toast);
    EXPECT_EQ(h.state().toast->message, message);
    EXPECT_EQ(h.state().toast->tone, Tone::secure);
}

TEST(Recovery, RestoreWhileUnreachableShowsTheLinksFailure) {
    SettingsHarness h;
    h.link.reachable = false;
    h.link.handleDisconnect();
    h.run();
    h.screen->askRestore();
    h.screen->confirm();
    h.link.failPending();
    h.run();
    ASSERT_TRUE(h.state().toast);
    EXPECT_EQ(h.state().toast->tone, Tone::danger);
}

// No reply is given between the toggles, so the label can only follow the app's own copy of the
// policy. Pausing stores an end time 300 seconds ahead, which is the 5 minutes on the button, and
// resuming removes it.
TEST(Recovery, PauseFlipsTheLabelAtOnceAndResumeClearsIt) {
    SettingsHarness h;
    EXPECT_EQ(label(*h.screen, 1), "Pause 5 min");
    h.screen->toggleRulesPause();
    EXPECT_EQ(h.state().policy.settings.rulesPausedUntil, h.now() + 300.0);
    EXPECT_EQ(label(*h.screen, 1), "Resume now");
    h.screen->toggleRulesPause();
    EXPECT_FALSE(h.state().policy.settings.rulesPausedUntil);
    EXPECT_EQ(label(*h.screen, 1), "Pause 5 min");
    // Both commands are still waiting on the link, one for the pause and one for the resume,
    // because nothing has answered them.
    EXPECT_EQ(h.sent<FilterCommand::SetSettings>().size(), 2u);
    // A pause that has run out reads as not paused.
    h.screen->toggleRulesPause();
    // The pause ends at 300 seconds, so 301 puts the clock one second past it. Nothing toggles it
    // back, which means the label has to come from comparing the stored end with the clock.
    h.advance(301);
    EXPECT_EQ(label(*h.screen, 1), "Pause 5 min");
}

TEST(Recovery, TurningOffSwitchesTheProxyBeforeTheFilter) {
    FilterOn h;
    EXPECT_EQ(label(*h.screen, 2), "Turn off\u2026");
    h.screen->turnOffOrOn();
    EXPECT_EQ(h.screen->confirmation(), SettingsConfirmation::turnOff);
    // Opening the question must not touch the proxy or the filter; the steps start with confirm().
    EXPECT_TRUE(h.extensions.log.empty());
    h.screen->confirm();
    h.run();
    // The comparison is exact: a swapped order, a missing step or an extra one fails it.
    EXPECT_EQ(h.extensions.log, (Log{"setDNSProxy(off)", "disableFilter"}));
    EXPECT_EQ(h.state().extStatus, ExtensionStatus::of(Kind::filterDisabled));
    EXPECT_FALSE(h.state().dnsProxyEnabled);
    EXPECT_FALSE(h.state().toast);
    EXPECT_EQ(label(*h.screen, 2), "Turn on");
}

// Runs the turn-off sequence with the proxy step, the filter step or both refused. The final
// status follows the filter step alone: it stays running when the filter isn't saved, and becomes
// disabled even if the proxy refused.
TEST(Recovery, TurningOffReportsEachRefusal) {
    struct Case {
        std::optional<std::string> proxyError;
        bool filterSaves;
        std::string toast;
        Kind status;
    };
    // When both steps fail the filter's message is the one shown, since the firewall is then still
    // on. The proxy's error text appears only in the case where the filter did switch off.
    const Case cases[] = {
        {"no helper", true, "DNS filtering couldn't be switched off: no helper",
         Kind::filterDisabled},
        {std::nullopt, false,
         "The system didn't let the filter be switched off. Try stopping the velmora-filter "
         "service.",
         Kind::running},
        {"no helper", false,
         "The system didn't let the filter be switched off. Try stopping the velmora-filter "
         "service.",
         Kind::running},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        // A fresh harness per case keeps the log, toast and status of one refusal out of the next.
        FilterOn h;
        h.extensions.setDNSProxyError = c.proxyError;
        h.extensions.disableFilterSaves = c.filterSaves;
        h.screen->turnOffOrOn();
        h.screen->confirm();
        h.run();
        // The same log is expected in all three cases, so a refused proxy must not stop the
        // sequence before disableFilter.
        EXPECT_EQ(h.extensions.log, (Log{"setDNSProxy(off)", "disableFilter"}));
        ASSERT_TRUE(h.state().toast);
        EXPECT_EQ(h.state().toast->message, c.toast);
        EXPECT_EQ(h.state().toast->tone, Tone::danger);
        EXPECT_EQ(h.state().extStatus.kind, c.status);
    }
}

TEST(Recovery, WhileTheFirewallIsOffTheProxyIsLeftAlone) {
    FilterOn h;
    h.screen->turnOffOrOn();
    h.screen->confirm();
    h.run();
    h.extensions.log.clear();
    // A refresh, a DNS edit and a profile edit all sync the proxy normally.
    bool refreshed = false;
    h.model->refresh([&] { refreshed = true; });
    FilterSnapshot snapshot = testing::fixtures::snapshot();
    // The refreshed policy still wants DNS filtering. That leaves the switched-off firewall as the
    // reason for not starting the proxy again.
    snapshot.policy.dns.enabled = true;
    h.link.replySnapshot(snapshot);
    h.run();
    ASSERT_TRUE(refreshed);
    h.model->updateProfiles(std::nullopt, true, std::nullopt);
    // Answers the profile edit before the log is read, so a sync triggered by the reply would show
    // up as well.
    h.answerAll();
    EXPECT_EQ(h.extensions.log, Log{});
    EXPECT_FALSE(h.state().dnsProxyEnabled);
}

TEST(Recovery, TurningOnAsksNothingAndSyncsTheProxyOnce) {
    FilterOn h;
    h.screen->turnOffOrOn();
    h.screen->confirm();
    h.run();
    // Drops the two turn-off steps, leaving the log to hold just what turning on does.
    h.extensions.log.clear();

    h.screen->turnOffOrOn();
    EXPECT_FALSE(h.screen->confirmation());
    EXPECT_EQ(h.extensions.activations.back(), true);
    // The activation ends while the service still answers the app.
    h.extensions.onActivated(true);
    h.run();
    // A single setDNSProxy(on) must follow enableFilter. A second sync, for instance one started
    // by the status change, would lengthen the log and fail here.
    EXPECT_EQ(h.extensions.log, (Log{"activate", "enableFilter", "setDNSProxy(on)"}));
    EXPECT_EQ(h.state().extStatus, ExtensionStatus::of(Kind::running));
    EXPECT_TRUE(h.state().dnsProxyEnabled);
}

// Reinstalling starts from a filter that is on, unlike the turn-on test, yet must end in the same
// three steps. The DNS proxy is wanted by the policy but no longer on, so the sync has something
// to repair.
TEST(Recovery, ReinstallNeverAsksAndSyncsOnce) {
    FilterOn h;
    h.extensions.dnsProxy = {true, false};  // lost with an update
    h.screen->reinstall();
    EXPECT_FALSE(h.screen->confirmation());
    h.extensions.onActivated(true);
    h.run();
    EXPECT_EQ(h.extensions.log, (Log{"activate", "enableFilter", "setDNSProxy(on)"}));
}

// An empty filter status must not cut the sequence short: the configurations are still removed
// first, then the service is deactivated, and the toast reports success.
TEST(Recovery, RemovingTakesBothConfigurationsThenTheService) {
    SettingsHarness h;
    h.extensions.filter = {};  // already gone: the removal goes on
    h.screen->askUninstall();
    EXPECT_EQ(h.screen->confirmation(), SettingsConfirmation::uninstall);
    h.screen->confirm();
    h.run();
    EXPECT_EQ(h.extensions.log, (Log{"removeConfigurations", "deactivate"}));
    ASSERT_TRUE(h.state().toast);
    EXPECT_EQ(h.state().toast->message,
              "The filter is being removed. You can now remove the app.");
    EXPECT_EQ(h.state().toast->tone, Tone::secure);
}

}  // namespace
}  // namespace velmora
