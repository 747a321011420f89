// Start-up, the extension's status, the reconnect tick, activation and deactivation, and what
// every connection and every loss of it does.
#include <gtest/gtest.h>

#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;
using testing::ModelHarness;
using Kind = ExtensionStatus::Kind;

ExtensionStatus of(Kind kind) { return ExtensionStatus::of(kind); }

TEST(Lifecycle, AFreshModel) {
    // The first harness argument is the onboarded flag; the last check of this test passes true to
    // show the other value.
    ModelHarness h(false);
    const AppState& s = h.state();
    EXPECT_EQ(s.extStatus, of(Kind::unknown));
    EXPECT_FALSE(s.connected);
    EXPECT_FALSE(s.onboarded);
    EXPECT_EQ(s.policy.profiles, Policy::defaults().profiles);
    EXPECT_EQ(s.policy.modified, fx::kNow);
    EXPECT_TRUE(s.connections.empty() && s.apps.empty() && s.dnsEvents.empty());
    EXPECT_EQ(s.section, AppSection::overview);
    EXPECT_FALSE(s.toast);
    // Both series begin at their full length of 300 zeros and not empty, so code that draws them
    // never has to handle a short start.
    EXPECT_EQ(s.downSeries, std::vector<double>(300, 0.0));
    EXPECT_EQ(s.upSeries, std::vector<double>(300, 0.0));
    EXPECT_EQ(h.model->firewallState(), FirewallState::off);
    EXPECT_EQ(h.dispatcher.pendingJobs(), 0u);  // nothing started
    EXPECT_TRUE(ModelHarness(true).state().onboarded);
}

TEST(Lifecycle, StartRunsOnceAndConnects) {
    ModelHarness h;
    // With the link unreachable the model stays unconnected, so a second start() that began
    // anything again would show up as an extra job, connect call, activation or listener.
    h.link.reachable = false;
    h.model->start();
    const std::size_t jobs = h.dispatcher.pendingJobs();
    h.model->start();
    EXPECT_EQ(h.dispatcher.pendingJobs(), jobs);
    EXPECT_EQ(h.link.connectCalls, 1);
    // The single false says that the activation made by start() is not marked as initiated by the
    // user.
    EXPECT_EQ(h.extensions.activations, std::vector<bool>{false});
    EXPECT_EQ(h.vpnSource.listenerCount(), 1u);
}

// start() tries to connect once even before onboarding. With no filter configured the status
// settles on notInstalled, and ten seconds of ticks bring no second attempt. Once unreachable is
// posted, the next tick within three seconds tries again.
TEST(Lifecycle, BeforeOnboardingNoActivationAndNoRetriesUnlessUnreachable) {
    ModelHarness h(false);
    h.link.reachable = false;
    h.extensions.filter = {false, false};
    h.model->start();
    EXPECT_TRUE(h.extensions.activations.empty());
    EXPECT_EQ(h.link.connectCalls, 1);
    h.advance(10.0);
    EXPECT_EQ(h.state().extStatus, of(Kind::notInstalled));
    EXPECT_EQ(h.link.connectCalls, 1);

    h.extensions.post(of(Kind::unreachable));
    h.advance(3.0);
    EXPECT_EQ(h.link.connectCalls, 2);
}

TEST(Lifecycle, OutsideTheInstallPrefixTheStatusSaysSo) {
    // The second harness argument places the app outside the install prefix. That status must also
    // survive the delayed derivation, which would otherwise replace it within the ten seconds
    // below.
    ModelHarness h(true, false);
    h.link.reachable = false;
    h.model->start();
    EXPECT_TRUE(h.extensions.activations.empty());
    EXPECT_EQ(h.state().extStatus, of(Kind::notInApplications));
    h.advance(10.0);
    EXPECT_EQ(h.state().extStatus, of(Kind::notInApplications));
}

// The pairs mean installed and enabled. A failure is kept when the derivation could only answer
// unreachable, but gives way to filterDisabled, which tells the user more. The installing,
// needsApproval and needsFilterPermission rows keep their status, because a step is still under
// way there.
TEST(Lifecycle, StatusDerivationFromTheFilterConfiguration) {
    struct Case {
        ExtensionStatus before;
        ConfigurationState filter;
        ExtensionStatus after;
    };
    const Case cases[] = {
        {of(Kind::unknown), {false, false}, of(Kind::notInstalled)},
        {of(Kind::unknown), {true, false}, of(Kind::filterDisabled)},
        {of(Kind::unknown), {true, true}, of(Kind::unreachable)},
        {ExtensionStatus::failed("Broken."), {true, true}, ExtensionStatus::failed("Broken.")},
        {ExtensionStatus::failed("Broken."), {true, false}, of(Kind::filterDisabled)},
        {of(Kind::installing), {false, false}, of(Kind::installing)},
        {of(Kind::needsApproval), {false, false}, of(Kind::needsApproval)},
        {of(Kind::needsFilterPermission), {true, true}, of(Kind::needsFilterPermission)},
    };
    for (const Case& c : cases) {
        ModelHarness h;
        h.link.reachable = false;
        h.extensions.filter = c.filter;
        h.model->start();
        // Posted after start(), so that the refresh begins from the status of this row and not
        // from whatever starting left behind.
        h.extensions.post(c.before);
        h.model->refreshExtensionStatus();
        h.run();
        EXPECT_EQ(h.state().extStatus, c.after);
    }
}

TEST(Lifecycle, ConnectionUpFetchesSyncsHintsAndChecksLists) {
    ModelHarness h;
    h.physical = PhysicalNetwork{"eth0", "192.168.1.1", std::string("aa:bb:cc:dd:ee:01"), false};
    h.connectWith(fx::snapshot({.apps = 2, .connections = 4}));
    EXPECT_TRUE(h.state().connected);
    EXPECT_EQ(h.state().extStatus, of(Kind::running));
    EXPECT_EQ(h.state().connections.size(), 4u);
    // One check per connection, and its flag is false.
    EXPECT_EQ(h.recorded.blocklistChecks, std::vector<bool>{false});
    ASSERT_EQ(h.link.commands.size(), 1u);  // the network hint
    EXPECT_TRUE(std::holds_alternative<FilterCommand::NetworkHint>(h.link.commands[0].command.value));
    h.advance(1.5);  // the delayed derivation finds the connection up
    EXPECT_EQ(h.state().extStatus, of(Kind::running));
    EXPECT_EQ(h.model->firewallState(), FirewallState::active);
}

TEST(Lifecycle, LossDropsPromptsKeepsTheMirrorAndTheTickReconnects) {
    ModelHarness h;
    h.connectWith(fx::snapshot({.connections = 3}));
    h.link.showPrompt(PromptRequest{});
    EXPECT_EQ(h.recorded.prompts.size(), 1u);
    h.link.dismissPrompt(UUID::random());
    EXPECT_EQ(h.recorded.dismissed.size(), 1u);

    // Made unreachable before the loss is reported, so that no attempt can succeed until the test
    // allows it.
    h.link.reachable = false;
    h.link.handleDisconnect();
    h.run();
    EXPECT_FALSE(h.state().connected);
    EXPECT_EQ(h.recorded.promptDrops, 1);
    EXPECT_EQ(h.state().extStatus, of(Kind::unreachable));
    // The mirror keeps its three old connections while the link is down. Only the snapshot after
    // the reconnect replaces them, which brings the count to one.
    EXPECT_EQ(h.state().connections.size(), 3u);
    EXPECT_EQ(h.model->firewallState(), FirewallState::notRunning);
    // Connecting has already used some calls, so the checks count from here: the first tick fails
    // and makes one more, the second succeeds and makes two, and nine further seconds add none.
    const int calls = h.link.connectCalls;

    h.advance(3.0);
    EXPECT_EQ(h.link.connectCalls, calls + 1);
    h.link.reachable = true;
    h.advance(3.0);
    EXPECT_TRUE(h.state().connected);
    ASSERT_EQ(h.link.snapshotCalls.size(), 1u);  // the whole mirror again
    h.link.replySnapshot(fx::snapshot({.connections = 1}));
    h.run();
    EXPECT_EQ(h.state().connections.size(), 1u);
    h.advance(9.0);
    EXPECT_EQ(h.link.connectCalls, calls + 2);  // no retries while connected
}

TEST(Lifecycle, ActivationAndDeactivation) {
    {
        ModelHarness h;
        h.link.reachable = false;
        h.model->start();
        h.extensions.enableFilterResult = of(Kind::needsFilterPermission);
        // The activation callback enables the filter, takes over the status that returns, and
        // connects again. start() made the first call, so the two activations bring the count to 2
        // and then 3, whether or not the user initiated them.
        h.extensions.onActivated(true);
        EXPECT_EQ(h.extensions.enableFilterCalls, 1);
        EXPECT_EQ(h.state().extStatus, of(Kind::needsFilterPermission));
        EXPECT_EQ(h.link.connectCalls, 2);
        h.extensions.onActivated(false);
        EXPECT_EQ(h.link.connectCalls, 3);
    }
    {
        ModelHarness h;
        h.connectWith(fx::snapshot());
        // While connected, the unreachable result from enabling the filter must not displace
        // running, since the live connection is the better evidence.
        h.extensions.enableFilterResult = of(Kind::unreachable);
        h.extensions.onActivated(true);
        EXPECT_EQ(h.state().extStatus, of(Kind::running));
        h.extensions.onDeactivated();
        EXPECT_FALSE(h.state().connected);
        EXPECT_EQ(h.state().extStatus, of(Kind::notInstalled));
        // Deactivation also ends the connection, but unlike a loss reported by the link it drops
        // no prompts.
        EXPECT_EQ(h.recorded.promptDrops, 0);
    }
}

TEST(Lifecycle, CallbacksAfterTheModelIsGoneDoNothing) {
    ModelHarness h;
    h.connectWith(fx::snapshot());
    h.model->showToast("Bye", Tone::info);
    // From here the link, the extension manager, the VPN source and the timers all call towards a
    // destroyed model. A callback holding a bare pointer would touch freed memory, so there is no
    // value to compare and reaching the end is the result.
    h.model.reset();
    h.link.pushDelta(fx::quietDelta());
    h.link.handleDisconnect();
    h.extensions.onActivated(true);
    h.vpnSource.announce("connected");
    // Thirty seconds are long enough for the reconnect and hint ticks that a living model would
    // have run.
    h.advance(30.0);
    SUCCEED();
}

}  // namespace
}  // namespace velmora
