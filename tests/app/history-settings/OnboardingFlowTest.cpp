// The first-run flow: its pages and step labels, the install page through every installation
// state, the automatic step, the new-app mode sent or kept, and the end.
#include <gtest/gtest.h>

#include "app/screens/history-settings/OnboardingFlow.hpp"
#include "app/screens/history-settings/OnboardingTexts.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

using testing::ModelHarness;
using Kind = ExtensionStatus::Kind;

ExtensionStatus of(Kind kind) { return ExtensionStatus::of(kind); }

// A copy outside the install folder comes first: the status is then ignored, even a running
// service or a failure, and the button shows the folder. With a proper copy the status decides,
// and a failure shows its own message unchanged.
TEST(Onboarding, InstallStatusForEveryState) {
    struct Case {
        bool installed;
        ExtensionStatus status;
        Tone tone;
        std::string text;
        std::string button;
    };
    // The folder in this text is the third argument of installStatus, "/usr" in these cases.
    const std::string outside =
        "Install VelmoraVPN Firewall to /usr first. Only a copy installed there can install the "
        "filtering service.";
    const Case cases[] = {
        {false, of(Kind::running), Tone::warning, outside, "Show in Files"},
        {false, ExtensionStatus::failed("Boom."), Tone::warning, outside, "Show in Files"},
        {false, of(Kind::needsApproval), Tone::warning, outside, "Show in Files"},
        {true, of(Kind::running), Tone::secure, "Installed.", "Install"},
        {true, of(Kind::unreachable), Tone::secure, "Installed.", "Install"},
        {true, of(Kind::needsFilterPermission), Tone::warning,
         "The system needs you to allow content filtering. Choose Install to be asked again.",
         "Install"},
        {true, of(Kind::installing), Tone::info, "Installing\u2026", "Install"},
        {true, of(Kind::needsApproval), Tone::warning,
         "Waiting for you to confirm the system's authentication dialog.", "Ask again"},
        {true, of(Kind::unknown), Tone::neutral, "Takes a few seconds.", "Install"},
        {true, of(Kind::notInApplications), Tone::neutral, "Takes a few seconds.", "Install"},
        {true, of(Kind::notInstalled), Tone::neutral, "Takes a few seconds.", "Install"},
        {true, of(Kind::filterDisabled), Tone::neutral, "Takes a few seconds.", "Install"},
        {true, ExtensionStatus::failed("Restart your computer to finish installing the firewall."),
         Tone::danger, "Restart your computer to finish installing the firewall.", "Install"},
    };
    for (const Case& c : cases) {
        // Several rows share a text, so on a failure the trace narrows the row down but may not
        // single it out.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(installStatus(c.installed, c.status, "/usr"), (InstallStatusLine{c.tone, c.text}));
        EXPECT_EQ(installButton(c.installed, c.status).title, c.button);
    }
}

TEST(Onboarding, PageTextsOnLinux) {
    const auto steps = onboardingInstallSteps();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].mark, "1");
    EXPECT_EQ(steps[0].title, "Allow the filtering service");
    EXPECT_EQ(steps[0].detail,
              "Confirm the system's authentication dialog to start VelmoraVPN Firewall's "
              "filtering service.");
    EXPECT_EQ(steps[1].detail,
              "Choose Allow when the system asks to let VelmoraVPN Firewall filter network "
              "content.");
    // The last step is marked with a check, not a number, because it needs no action from the
    // user.
    EXPECT_EQ(steps[2].mark, "\u2713");
    const std::pair<std::string, std::string> texts[] = {
        {"welcomeTitle", "See where your computer connects."},
        {"chipLocal", "Stays on this computer"},
        {"installLead",
         "The system will ask twice. Both are needed for the firewall to check connections."},
        {"modeLead", "You can change this any time in Settings."},
        {"notifyTitle", "Stay in the loop"},
    };
    for (const auto& [key, text] : texts) EXPECT_EQ(onboardingText(key), text) << key;
}

// The welcome page is step 0 and stays outside the count, so the total is 3 for four pages.
TEST(Onboarding, StepLabels) {
    EXPECT_EQ(onboardingStepLabel(0), "");
    EXPECT_EQ(onboardingStepLabel(1), "STEP 1 OF 3");
    EXPECT_EQ(onboardingStepLabel(2), "STEP 2 OF 3");
    EXPECT_EQ(onboardingStepLabel(3), "STEP 3 OF 3");
}

// The base is built first, then the flow, which refers to the base's model, and only then does the
// body start the model. The reveal callback holds this object's address, so a FirstRun must stay
// where it was created.
struct FirstRun : ModelHarness {
    explicit FirstRun(bool installed = true) : ModelHarness(false, installed) {
        model->start();
        run();
    }
    void connect(const FilterSnapshot& snapshot = testing::fixtures::snapshot()) {
        link.connect();
        run();
        // The snapshot is answered only if the model asked for one, so the helper also works when
        // connecting sends no request.
        if (!link.snapshotCalls.empty()) link.replySnapshot(snapshot);
        run();
    }
    void disconnect() {
        // This is switched off before the loss is reported and stays off. A test that connects
        // again has to switch it back on first.
        link.reachable = false;
        link.handleDisconnect();
        run();
    }
    // The model takes in the posted status during run(). The flow is then told by hand, and it has
    // to come last because the flow reads the model.
    void status(ExtensionStatus s) {
        extensions.post(std::move(s));
        run();
        flow.extStatusChanged();
    }
    int reveals = 0;
    OnboardingFlow flow{*model, [this] { ++reveals; }};
};

// Step 0 ignores a running service, since the user hasn't reached the install page. On step 1 the
// automatic step leads to 2, and a second report there must not push on to 3 and skip the mode
// choice.
TEST(Onboarding, ARunningServiceMovesOnlyTheInstallPage) {
    for (Kind kind : {Kind::running, Kind::unreachable}) {
        FirstRun h;
        h.status(of(kind));
        EXPECT_EQ(h.flow.step(), 0);
        h.flow.go(1);
        // A status in between makes the next one a real change, as it would be during an
        // installation.
        h.status(of(Kind::installing));
        EXPECT_EQ(h.flow.step(), 1);
        h.status(of(kind));
        EXPECT_EQ(h.flow.step(), 2);
        h.status(of(Kind::needsApproval));
        h.status(of(kind));
        EXPECT_EQ(h.flow.step(), 2);
    }
}

// The same button has three effects, chosen by the installation state. Each block has its own
// fixture, so the counts start from zero.
TEST(Onboarding, TheInstallButtonActivatesAsksAgainOrReveals) {
    {
        FirstRun h;
        h.flow.go(1);
        h.flow.pressInstallButton();
        EXPECT_EQ(h.extensions.activations, std::vector<bool>{true});
        h.status(of(Kind::needsApproval));
        h.flow.pressInstallButton();  // on Linux the approval is asked for again
        EXPECT_EQ(h.extensions.activations, (std::vector<bool>{true, true}));
        // A failure doesn't block the button: pressing it tries the activation again.
        h.status(ExtensionStatus::failed("Boom."));
        h.flow.pressInstallButton();
        EXPECT_EQ(h.extensions.activations.size(), 3u);
        EXPECT_EQ(h.reveals, 0);
    }
    {
        // This copy is not installed in the right place, so the button shows it in the file
        // manager and asks for no activation.
        FirstRun h(false);
        h.flow.go(1);
        h.flow.pressInstallButton();
        EXPECT_EQ(h.reveals, 1);
        EXPECT_TRUE(h.extensions.activations.empty());
    }
}

TEST(Onboarding, ContinueWhileConnectedSendsTheModeAtOnce) {
    FirstRun h;
    h.connect();
    ASSERT_TRUE(h.state().connected);
    while (!h.link.commands.empty()) h.link.replyCommand(h.ok());
    h.flow.go(2);
    h.flow.chooseMode(NewAppMode::ask);
    h.flow.applyMode();
    EXPECT_EQ(h.flow.step(), 3);
    // The command is still unanswered here, so the new mode shows in the local policy without
    // waiting for the service.
    EXPECT_EQ(h.state().policy.settings.newAppMode, NewAppMode::ask);
    ASSERT_EQ(h.link.commands.size(), 1u);
    const auto& sent = std::get<FilterCommand::SetSettings>(h.link.commands[0].command.value);
    EXPECT_EQ(sent.settings.newAppMode, NewAppMode::ask);
    // Nothing is kept for later, or the next connection would send the same mode again.
    EXPECT_FALSE(h.preferences.contains(prefkeys::pendingNewAppMode));
}

TEST(Onboarding, ContinueWhileDisconnectedKeepsTheModeForLater) {
    const std::pair<std::optional<NewAppMode>, std::string> cases[] = {
        {std::nullopt, "allowAndNotify"},  // the cards untouched
        {NewAppMode::ask, "ask"},
        {NewAppMode::block, "block"},
    };
    for (const auto& [mode, stored] : cases) {
        FirstRun h;
        h.disconnect();
        // The policy is copied to prove that a mode kept for later doesn't show up as if it were
        // already in force.
        const Policy before = h.state().policy;
        h.flow.go(2);
        if (mode) h.flow.chooseMode(*mode);
        h.flow.applyMode();
        EXPECT_EQ(h.flow.step(), 3);
        EXPECT_EQ(h.preferences.stringValue(prefkeys::pendingNewAppMode), stored);
        EXPECT_EQ(h.state().policy, before);
        EXPECT_TRUE(h.link.commands.empty());
    }
}

// The last page can be left without the system's permission question, and the run is still
// recorded as finished.
TEST(Onboarding, NotNowFinishesWithoutAsking) {
    FirstRun h;
    h.flow.go(3);
    h.flow.finish();
    EXPECT_EQ(h.recorded.permissionRequests, 0);
    EXPECT_TRUE(h.state().onboarded);
    EXPECT_EQ(h.preferences.boolValue(prefkeys::onboarded), true);
    EXPECT_EQ(h.state().section, AppSection::overview);
}

TEST(Onboarding, AllowNotificationsFinishesWhenTheAnswerComes) {
    FirstRun h;
    // Starts from another section, so the final check proves that finishing moves to the overview.
    h.model->setSection(AppSection::settings);
    h.flow.go(3);
    h.flow.requestNotifications();
    EXPECT_EQ(h.recorded.permissionRequests, 1);
    // The flow stays open while the system's question is on screen. The harness holds the callback
    // until the test runs it.
    EXPECT_FALSE(h.state().onboarded);
    ASSERT_TRUE(h.permissionAnswer);
    h.permissionAnswer();  // granted, refused or failed alike
    EXPECT_TRUE(h.state().onboarded);
    EXPECT_EQ(h.preferences.boolValue(prefkeys::onboarded), true);
    EXPECT_EQ(h.state().section, AppSection::overview);
}

TEST(Onboarding, APendingModeIsAppliedAfterTheNextConnection) {
    FirstRun h;
    h.disconnect();
    h.flow.go(2);
    h.flow.chooseMode(NewAppMode::block);
    h.flow.applyMode();
    // disconnect() left this off, so it has to be set before connecting.
    h.link.reachable = true;
    h.connect();
    ASSERT_FALSE(h.link.commands.empty());
    // Connecting may send other commands first, so the last one is examined. std::get throws if it
    // is of another kind, which fails the test.
    const auto& sent = std::get<FilterCommand::SetSettings>(h.link.commands.back().command.value);
    EXPECT_EQ(sent.settings.newAppMode, NewAppMode::block);
}

}  // namespace
}  // namespace velmora
