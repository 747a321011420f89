// The settings screen against the built VelmoraFilter over its real socket: every filter
// setting the screen edits is what the service saved and still holds after a restart, the
// block mode goes through its confirmation, and restoring connectivity answers with the
// service's own message.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ServiceFixture.hpp"
#include "app/core/XPCClient.hpp"
#include "app/screens/history-settings/SettingsPresenter.hpp"
#include "support/ModelHarness.hpp"

namespace velmora::testing {
namespace {

class SettingsRoundTrip : public ServiceFixture {
  protected:
    std::unique_ptr<ModelHarness> makeHarness() {
        return std::make_unique<ModelHarness>(
            true, true, [](std::shared_ptr<SerialQueue> main) -> std::unique_ptr<FilterLink> {
                return std::make_unique<XPCClient>(std::move(main));
            });
    }
    bool pumpUntil(ModelHarness& h, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (true) {
            h.dispatcher.runUntilIdle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            h.advance(0.25);
        }
    }
    bool up(ModelHarness& h) {
        h.model->start();
        return pumpUntil(h, [&] {
            return h.state().connected && h.state().extensionVersion.has_value();
        });
    }
    // Commands run in order: once this one is answered, every earlier one is too.
    bool settle(ModelHarness& h) {
        bool done = false;
        h.model->sendSettings(h.state().policy.settings, [&](const CommandResult&) { done = true; });
        return pumpUntil(h, [&] { return done; });
    }
};

TEST_F(SettingsRoundTrip, EveryEditIsWhatTheServiceKeepsAcrossARestart) {
    FirewallSettings expected;
    {
        auto h = makeHarness();
        ASSERT_TRUE(up(*h)) << filter_->log();
        InMemoryLoginItem login;
        SettingsPresenter screen(*h->model, login);
        screen.setTrustAppleSoftware(false);
        screen.setAskFallback(RuleAction::block);
        screen.setInferHostnames(false);
        screen.setHistoryRetentionDays(30);
        screen.chooseNewAppMode(NewAppMode::block);
        ASSERT_EQ(screen.confirmation(), SettingsConfirmation::blockNewApps);
        screen.confirm();
        ASSERT_TRUE(settle(*h));
        expected = h->state().policy.settings;
        EXPECT_FALSE(expected.trustAppleSoftware);
        EXPECT_EQ(expected.askFallback, RuleAction::block);
        EXPECT_FALSE(expected.inferHostnames);
        EXPECT_EQ(expected.historyRetentionDays, 30);
        EXPECT_EQ(expected.newAppMode, NewAppMode::block);
        EXPECT_FALSE(h->state().toast) << h->state().toast->message;

        // A retention the screen does not offer is corrected by the service, and the
        // correction replaces the app's copy.
        screen.setHistoryRetentionDays(14);
        ASSERT_TRUE(settle(*h));
        EXPECT_EQ(h->state().policy.settings.historyRetentionDays, 7);
        screen.setHistoryRetentionDays(30);
        ASSERT_TRUE(settle(*h));
    }
    ASSERT_EQ(filter_->stop(), 0) << filter_->log();
    startFilter();
    auto h = makeHarness();
    ASSERT_TRUE(up(*h)) << filter_->log();
    EXPECT_EQ(h->state().policy.settings, expected);
}

TEST_F(SettingsRoundTrip, RestoringConnectivityShowsTheServicesMessage) {
    auto h = makeHarness();
    ASSERT_TRUE(up(*h)) << filter_->log();
    InMemoryLoginItem login;
    SettingsPresenter screen(*h->model, login);
    screen.chooseNewAppMode(NewAppMode::block);
    screen.confirm();
    screen.toggleRulesPause();
    ASSERT_TRUE(settle(*h));
    ASSERT_TRUE(screen.paused());

    screen.askRestore();
    screen.confirm();
    ASSERT_TRUE(pumpUntil(*h, [&] { return h->state().toast.has_value(); }));
    EXPECT_EQ(h->state().toast->message,
              "Connectivity restored. Kill switch, Lockdown and DNS filtering are off, and 0 "
              "blocking rules are turned off (not deleted).");
    EXPECT_EQ(h->state().toast->tone, Tone::secure);
    EXPECT_EQ(h->state().policy.settings.newAppMode, NewAppMode::allowAndNotify);
}

}  // namespace
}  // namespace velmora::testing
