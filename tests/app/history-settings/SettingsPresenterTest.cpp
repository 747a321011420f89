// The settings screen's edits: optimistic and sent whole, the block confirmation, the app's own
// preferences without commands, opening at login, and the history link.
#include <gtest/gtest.h>

#include "history-settings/SettingsHarness.hpp"

namespace velmora {
namespace {

using testing::SettingsHarness;
using SetSettings = FilterCommand::SetSettings;

// Covers both answers to the question. The policy keeps allowAndNotify while the question is open,
// and block is stored and sent only after confirm().
TEST(SettingsScreen, BlockingNewAppsAsksFirstAndCancellingChangesNothing) {
    SettingsHarness h;
    h.screen->chooseNewAppMode(NewAppMode::block);
    EXPECT_EQ(h.screen->confirmation(), SettingsConfirmation::blockNewApps);
    EXPECT_EQ(h.state().policy.settings.newAppMode, NewAppMode::allowAndNotify);
    EXPECT_TRUE(h.link.commands.empty());
    h.screen->cancel();
    EXPECT_FALSE(h.screen->confirmation());
    EXPECT_TRUE(h.link.commands.empty());

    h.screen->chooseNewAppMode(NewAppMode::block);
    h.screen->confirm();
    EXPECT_FALSE(h.screen->confirmation());
    EXPECT_EQ(h.state().policy.settings.newAppMode, NewAppMode::block);
    ASSERT_EQ(h.sent<SetSettings>().size(), 1u);
    EXPECT_EQ(h.sent<SetSettings>()[0].settings.newAppMode, NewAppMode::block);

    // Already in force: sent again without asking.
    h.answerAll();
    h.screen->chooseNewAppMode(NewAppMode::block);
    EXPECT_FALSE(h.screen->confirmation());
    // The count is one and not two because answerAll() emptied the link first; sent() sees only
    // commands still waiting there.
    EXPECT_EQ(h.sent<SetSettings>().size(), 1u);
}

// The fixture's policy already has allowAndNotify, so the second mode is a choice that changes
// nothing and is still sent once. A new harness per mode keeps the counts apart.
TEST(SettingsScreen, MilderModesApplyAtOnce) {
    for (NewAppMode mode : {NewAppMode::ask, NewAppMode::allowAndNotify}) {
        SettingsHarness h;
        h.screen->chooseNewAppMode(mode);
        EXPECT_FALSE(h.screen->confirmation());
        EXPECT_EQ(h.state().policy.settings.newAppMode, mode);
        ASSERT_EQ(h.sent<SetSettings>().size(), 1u);
    }
}

// Makes four edits without a reply in between. Every command carries the whole settings, so each
// edit has to start from the app's own updated copy; starting from the last confirmed policy would
// undo the edits before it.
TEST(SettingsScreen, QuickEditsBuildOnEachOtherAndAreSentInOrder) {
    SettingsHarness h;
    h.screen->setTrustAppleSoftware(false);
    h.screen->setHistoryRetentionDays(30);
    h.screen->setAskFallback(RuleAction::block);
    h.screen->setInferHostnames(false);
    auto sent = h.sent<SetSettings>();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_FALSE(sent[0].settings.trustAppleSoftware);
    // The first command still has the old 7 days, while the second has 30 together with the
    // earlier trust change. This pins both the order and the accumulation.
    EXPECT_EQ(sent[0].settings.historyRetentionDays, 7);
    EXPECT_EQ(sent[1].settings.historyRetentionDays, 30);
    EXPECT_FALSE(sent[1].settings.trustAppleSoftware);
    EXPECT_EQ(sent[2].settings.askFallback, RuleAction::block);
    EXPECT_FALSE(sent[3].settings.inferHostnames);
    EXPECT_EQ(h.state().policy.settings, sent[3].settings);

    // A failure keeps the edit and shows the model's toast; nothing is rolled back.
    while (!h.link.commands.empty()) h.link.replyCommand(h.failed());
    h.run();
    ASSERT_TRUE(h.state().toast);
    EXPECT_EQ(h.state().toast->tone, Tone::danger);
    // The last edit is still in place after all four commands have failed.
    EXPECT_FALSE(h.state().policy.settings.inferHostnames);
}

// The link is cut before anything is read or written, showing that these preferences need no
// connection. The values are then set through the screen and read back from the store.
TEST(SettingsScreen, AppPreferencesAreStoredAtOnceWithoutACommand) {
    SettingsHarness h;
    h.link.reachable = false;
    h.link.handleDisconnect();
    h.run();
    EXPECT_EQ(h.screen->style(), "glass");
    EXPECT_EQ(h.screen->accent(), "frost");
    EXPECT_EQ(h.screen->popoverStyle(), "follow");
    // These starting values matter to the setters below: each of the three switches is set to its
    // opposite, so a setter that did nothing would be noticed.
    EXPECT_TRUE(h.screen->notifyNewApps());
    EXPECT_FALSE(h.screen->notifyBlocked());
    EXPECT_TRUE(h.screen->notifyKillSwitch());

    h.screen->setStyle("signal");
    h.screen->setAccent("teal");
    h.screen->setPopoverStyle("glass");
    h.screen->setNotifyNewApps(false);
    h.screen->setNotifyBlocked(true);
    h.screen->setNotifyKillSwitch(false);
    EXPECT_EQ(h.preferences.stringValue(prefkeys::style), "signal");
    EXPECT_EQ(h.preferences.stringValue(prefkeys::accent), "teal");
    EXPECT_EQ(h.preferences.stringValue(prefkeys::popoverStyle), "glass");
    EXPECT_EQ(h.preferences.boolValue(prefkeys::notifyNewApps), false);
    EXPECT_EQ(h.preferences.boolValue(prefkeys::notifyBlocked), true);
    EXPECT_EQ(h.preferences.boolValue(prefkeys::notifyKillSwitch), false);
    EXPECT_TRUE(h.link.commands.empty());
    // Reads through the screen once more, since the checks above look at the store and would not
    // notice a screen holding on to an old value.
    EXPECT_EQ(h.screen->style(), "signal");
}

// First a refused change, then an accepted one. After the refusal the screen has to report the
// login item's state, not the value the user asked for, and the toast ends with the reason the
// login item gave.
TEST(SettingsScreen, OpenAtLoginRefusedShowsTheToastAndTheRealState) {
    SettingsHarness h;
    EXPECT_FALSE(h.screen->launchAtLogin());
    h.loginItem.refusal = "the autostart folder is read-only";
    h.screen->setLaunchAtLogin(true);
    EXPECT_FALSE(h.screen->launchAtLogin());
    ASSERT_TRUE(h.state().toast);
    EXPECT_EQ(h.state().toast->message,
              "The system didn't allow that: the autostart folder is read-only");
    EXPECT_EQ(h.state().toast->tone, Tone::danger);

    // With the refusal gone the same call goes through, and both the screen and the login item
    // report it.
    h.loginItem.refusal.reset();
    h.screen->setLaunchAtLogin(true);
    EXPECT_TRUE(h.screen->launchAtLogin());
    EXPECT_TRUE(h.loginItem.enabled());
    // A new screen reads the state again.
    SettingsPresenter again(*h.model, h.loginItem);
    EXPECT_TRUE(again.launchAtLogin());
}

// Despite its name the call deletes nothing: it switches the section to history and sends no
// command, leaving any deletion to that screen.
TEST(SettingsScreen, DeleteHistoryNowOnlyOpensHistory) {
    SettingsHarness h;
    h.screen->deleteHistoryNow();
    EXPECT_EQ(h.state().section, AppSection::history);
    EXPECT_TRUE(h.link.commands.empty());
}

// The request is recorded once. Delivering the answer afterwards must cause neither a command nor
// a toast.
TEST(SettingsScreen, TheNotificationRequestIgnoresTheAnswer) {
    SettingsHarness h;
    h.screen->requestNotificationPermission();
    EXPECT_EQ(h.recorded.permissionRequests, 1);
    h.permissionAnswer();
    EXPECT_TRUE(h.link.commands.empty());
    EXPECT_FALSE(h.state().toast);
}

// Row 1 is the filter's. Losing the connection changes its tone from secure to warning but not its
// text, because a version is already known; with no version at all, aboutRows shows "Not
// connected" instead.
TEST(SettingsScreen, AboutShowsTheFilterVersionInTheToneOfTheConnection) {
    SettingsHarness h;
    auto rows = h.screen->about("1.0", "");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].value, "1.0 (1)");
    EXPECT_EQ(rows[1].tone, Tone::secure);
    h.link.reachable = false;
    h.link.handleDisconnect();
    h.run();
    rows = h.screen->about("1.0", "");
    EXPECT_EQ(rows[1].value, "1.0 (1)");  // the version last reported stays
    EXPECT_EQ(rows[1].tone, Tone::warning);
}

}  // namespace
}  // namespace velmora
