/*
 * Runs the notifier against a recording notification centre, an in-memory preference store, a
 * clock moved by hand and a host that records what is asked of it. Whether a notice is posted
 * depends on the preference switches, on the verdict and stage of the record, and on the time
 * since the last notice of its kind. Responses go the other way: an action identifier and its user
 * info turn into a permission change or into a section, a selected app and a shown window. The
 * fixture starts the notifier before each test, and time stands still unless a test advances the
 * clock.
 */
#include <gtest/gtest.h>

#include "app/core/InMemoryPreferenceStore.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "app/core/Notifier.hpp"
#include "support/FakeNotificationCenter.hpp"

namespace velmora {
namespace {

using testing::FakeNotificationCenter;

// Keeps every permission change but only the latest section and selection, so a test has to check
// those two after each response.
struct RecordingHost final : NotifierHost {
    void setAppPermission(const std::string& appKey, FlowDirection direction,
                          RuleAction action) override {
        permissions.push_back({appKey, direction, action});
    }
    void setSection(AppSection s) override { section = std::string(rawValue(s)); }
    void setSelectedApp(std::optional<std::string> appKey) override { selectedApp = appKey; }
    void showMainWindow() override { ++windowShown; }

    struct Permission {
        std::string appKey;
        FlowDirection direction;
        RuleAction action;
    };
    std::vector<Permission> permissions;
    std::string section = "overview";
    // Starts with a value, so that a response which clears the selection can be told from one that
    // leaves it alone.
    std::optional<std::string> selectedApp = "earlier";
    int windowShown = 0;
};

// The stage decides which kind of notice applies and the app key which throttle it falls under;
// name, host and reason end up in the title and body.
ConnectionRecord blocked(std::string stage, std::string app = "com.example.app") {
    ConnectionRecord record;
    record.verdict = Verdict::blocked;
    record.stage = std::move(stage);
    record.appKey = app;
    record.appName = "Example";
    record.remoteHost = "tracker.example";
    record.reason = "A rule blocks it.";
    return record;
}

AppProfile app(std::string key = "com.example.app") {
    AppProfile profile;
    profile.identity.key = std::move(key);
    profile.identity.displayName = "Example";
    return profile;
}

class NotifierTest : public ::testing::Test {
  protected:
    void SetUp() override { notifier.start(); }
    // At least one notice must have been posted, as back() on an empty container is undefined.
    const NotificationContent& last() const { return center.posted.back().second; }

    FakeNotificationCenter center;
    InMemoryPreferenceStore preferences;
    ManualClock clock;
    RecordingHost host;
    // Declared last, so that the four objects it is built on exist before it and are destroyed
    // after it.
    Notifier notifier{center, preferences, clock, host};
};

TEST_F(NotifierTest, CategoriesAndTheirActions) {
    // An assertion rather than an expectation, since the lines below index into the list.
    ASSERT_EQ(center.categories.size(), 3u);
    EXPECT_EQ(center.categories[0].identifier, "newAppAllowed");
    EXPECT_EQ(center.categories[0].actions[0].identifier, "block");
    EXPECT_EQ(center.categories[1].actions[0].title, "Allow");
    // Review is marked as a foreground action because its response opens the main window; block
    // works without one.
    EXPECT_TRUE(center.categories[2].actions[0].foreground);
    EXPECT_EQ(center.categories[2].actions[0].identifier, "review");
}

TEST_F(NotifierTest, BlockNoticesWithTheDefaultSwitches) {
    notifier.notifyBlocked(blocked("rule"));
    EXPECT_TRUE(center.posted.empty()) << "fw.notify.blocked is off by default";
    notifier.notifyBlocked(blocked("killSwitch"));
    ASSERT_EQ(center.posted.size(), 1u);
    EXPECT_EQ(last().title, "Kill switch is holding your traffic");
    EXPECT_EQ(last().category, "general");
    // With no user info, the default action on this notice leads to the VPN section, as the
    // responses test shows.
    EXPECT_TRUE(last().userInfo.empty());

    // 400 s is past the kill switch's time throttle, so only the killSwitchNotified flag can hold
    // back the next notice. Clearing the flag at the same moment lets it through.
    clock.advance(400);
    notifier.notifyBlocked(blocked("killSwitch"));
    EXPECT_EQ(center.posted.size(), 1u) << "one per loss of the VPN";
    notifier.killSwitchNotified = false;  // VPN connected at 400 s, lost again
    notifier.notifyBlocked(blocked("killSwitch"));
    EXPECT_EQ(center.posted.size(), 2u);
}

// Two separate checks are at work. At 120 s the flag is clear but the throttle still holds; that
// attempt sets the flag all the same, so at 720 s, with the throttle long over, the flag holds
// back the notice.
TEST_F(NotifierTest, TheKillSwitchThrottleHoldsAcrossAQuickReconnect) {
    notifier.notifyBlocked(blocked("killSwitch"));
    clock.advance(120);
    notifier.killSwitchNotified = false;
    notifier.notifyBlocked(blocked("killSwitch"));
    EXPECT_EQ(center.posted.size(), 1u);
    clock.advance(600);
    notifier.notifyBlocked(blocked("killSwitch"));
    EXPECT_EQ(center.posted.size(), 1u) << "taken, though throttled, for this loss";
}

TEST_F(NotifierTest, RuleBlocksAreThrottledPerApp) {
    preferences.set(prefkeys::notifyBlocked, true);
    notifier.notifyBlocked(blocked("rule"));
    ASSERT_EQ(center.posted.size(), 1u);
    EXPECT_EQ(last().title, "Blocked Example");
    EXPECT_EQ(last().body, "to tracker.example. A rule blocks it.");
    EXPECT_EQ(last().userInfo.at("appKey"), "com.example.app");

    // One second short of the 600 s throttle. The stage is another one, but the app is the same
    // and so is its key.
    clock.advance(599);
    notifier.notifyBlocked(blocked("temporaryRule"));
    EXPECT_EQ(center.posted.size(), 1u);
    notifier.notifyBlocked(blocked("rule", "other.app"));
    EXPECT_EQ(center.posted.size(), 2u) << "another app has its own key";
    // The clock now reads 600 s, and the limit itself already lets a notice through.
    clock.advance(1);
    auto inbound = blocked("rule");
    inbound.direction = FlowDirection::inbound;
    notifier.notifyBlocked(inbound);
    ASSERT_EQ(center.posted.size(), 3u) << "exactly 600 s later";
    // The direction changes how the body begins: "From" for inbound, "to" for outbound.
    EXPECT_EQ(last().body, "From tracker.example. A rule blocks it.");

    // App keys not used before, so the throttle can't be the reason that nothing is posted. What
    // stops these is the stage, then the missing stage, then the verdict.
    for (auto stage : {"newApp", "lockdown"}) notifier.notifyBlocked(blocked(stage, "x"));
    auto noStage = blocked("rule", "y");
    noStage.stage.reset();
    notifier.notifyBlocked(noStage);
    auto allowed = blocked("rule", "z");
    allowed.verdict = Verdict::allowed;
    notifier.notifyBlocked(allowed);
    EXPECT_EQ(center.posted.size(), 3u);
}

TEST_F(NotifierTest, NewAppChangedAppAndNewNetworkNotices) {
    notifier.notifyNewApp(app(), NewAppMode::ask);
    EXPECT_TRUE(center.posted.empty());
    // The mode picks both wording and category, and the category decides which action the notice
    // offers: a blocked app can be allowed, an allowed one blocked.
    notifier.notifyNewApp(app(), NewAppMode::block);
    EXPECT_EQ(last().title, "Example was blocked");
    EXPECT_EQ(last().category, "newAppBlocked");
    notifier.notifyNewApp(app("b"), NewAppMode::allowAndNotify);
    EXPECT_EQ(last().title, "Example connected for the first time");
    EXPECT_EQ(last().category, "newAppAllowed");
    EXPECT_EQ(last().userInfo.at("appKey"), "b");
    preferences.set(prefkeys::notifyNewApps, false);
    notifier.notifyNewApp(app("c"), NewAppMode::block);
    EXPECT_EQ(center.posted.size(), 2u);

    // Goes out although new-app notices were just switched off; that switch doesn't cover changed
    // apps.
    notifier.notifyAppChanged(app());
    EXPECT_EQ(last().title, "Example has changed");

    NetworkProfile publicProfile;
    publicProfile.name = "Public";
    NetworkStatus status;
    // A network notice needs both a fingerprint and a profile. Each is left out once, and the
    // count stays at 3.
    notifier.notifyNewNetwork(status, &publicProfile);
    EXPECT_EQ(center.posted.size(), 3u) << "no fingerprint";
    status.fingerprint = "f1";
    notifier.notifyNewNetwork(status, nullptr);
    EXPECT_EQ(center.posted.size(), 3u) << "no profile";
    notifier.notifyNewNetwork(status, &publicProfile);
    EXPECT_EQ(last().title, "New network: using the Public profile");
    EXPECT_EQ(last().body,
              "This network isn't one you've chosen a profile for, so it's treated as Public. "
              "Change it in Networks.");
    EXPECT_EQ(last().userInfo.at("section"), "networks");
}

TEST_F(NotifierTest, ResponsesChangePermissionsOrOpenTheRightScreen) {
    // The app key in the user info is all that ties the response to an app, so the permission can
    // change without opening a window.
    center.respond("block", {{"appKey", "com.example.app"}});
    ASSERT_EQ(host.permissions.size(), 1u);
    EXPECT_EQ(host.permissions[0].action, RuleAction::block);
    EXPECT_EQ(host.permissions[0].direction, FlowDirection::outbound);
    EXPECT_EQ(host.windowShown, 0) << "no window for block";
    center.respond("allow", {});
    EXPECT_EQ(host.permissions.size(), 1u) << "allow without an app key does nothing";

    // Opening a notice without user info goes to the VPN section and clears the earlier selection.
    center.respond(kDefaultNotificationAction, {});
    EXPECT_EQ(host.section, "vpn");
    EXPECT_EQ(host.selectedApp, std::nullopt);
    center.respond(kDefaultNotificationAction, {{"section", "networks"}});
    EXPECT_EQ(host.section, "networks");
    center.respond("review", {{"appKey", "com.example.app"}});
    EXPECT_EQ(host.section, "apps");
    EXPECT_EQ(host.selectedApp, "com.example.app");
    // Two default actions and one review; block and allow add nothing.
    EXPECT_EQ(host.windowShown, 3);
}

}  // namespace
}  // namespace velmora
