// The app model against the built VelmoraFilter (in-memory flow source) over its real socket:
// it comes up and mirrors the service, a command round-trips and the policy the service saved
// is what the model shows, a pending new-app mode is applied once, and the service restarted
// under the model is found again by the reconnect tick.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "ServiceFixture.hpp"
#include "app/core/XPCClient.hpp"
#include "support/ModelHarness.hpp"

namespace velmora::testing {
namespace {

using Kind = ExtensionStatus::Kind;

// The real link, with a count of the settings commands sent through it.
class CountingLink final : public FilterLink {
  public:
    explicit CountingLink(std::shared_ptr<SerialQueue> main) : inner_(std::move(main)) {}
    void setCallbacks(FilterLinkCallbacks c) override { inner_.setCallbacks(std::move(c)); }
    void connect() override { inner_.connect(); }
    bool isConnected() const override { return inner_.isConnected(); }
    void handleDisconnect() override { inner_.handleDisconnect(); }
    void fetchSnapshot(SnapshotReply reply) override { inner_.fetchSnapshot(std::move(reply)); }
    void perform(const FilterCommand& command, CommandReply reply) override {
        if (std::holds_alternative<FilterCommand::SetSettings>(command.value)) ++settingsSent;
        inner_.perform(command, std::move(reply));
    }
    void query(const HistoryQuery& q, QueryReply reply) override {
        inner_.query(q, std::move(reply));
    }
    void installBlocklist(const std::string& id, std::int64_t version, std::string text,
                          CountReply reply) override {
        inner_.installBlocklist(id, version, std::move(text), std::move(reply));
    }
    void answer(const PromptDecision& decision) override { inner_.answer(decision); }

    int settingsSent = 0;

  private:
    XPCClient inner_;
};

class AppModelLiveTest : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        if (HasFatalFailure()) return;
        harness_ = std::make_unique<ModelHarness>(
            true, true, [](std::shared_ptr<SerialQueue> main) -> std::unique_ptr<FilterLink> {
                return std::make_unique<CountingLink>(std::move(main));
            });
    }
    void TearDown() override {
        harness_.reset();
        ServiceFixture::TearDown();
    }
    // Runs the model's queue, its clock a tick ahead each round, until `done` holds.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (true) {
            harness_->dispatcher.runUntilIdle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            harness_->advance(0.25);
        }
    }
    CountingLink& link() { return static_cast<CountingLink&>(*harness_->realLink); }
    bool upAndMirrored() {
        const AppState& s = harness_->state();
        return s.connected && s.extensionVersion.has_value();
    }

    std::unique_ptr<ModelHarness> harness_;
};

TEST_F(AppModelLiveTest, ComesUpAndShowsThePolicyTheServiceSaved) {
    harness_->model->start();
    ASSERT_TRUE(pumpUntil([&] { return upAndMirrored(); })) << filter_->log();
    EXPECT_EQ(harness_->state().extStatus, ExtensionStatus::of(Kind::running));
    EXPECT_EQ(harness_->model->firewallState(), FirewallState::active);

    std::optional<CommandResult> reply;
    FirewallSettings settings = harness_->state().policy.settings;
    settings.historyRetentionDays = 14;  // the service corrects it to 7
    settings.lockdown = true;            // and stamps when Lockdown began
    harness_->model->sendSettings(settings, [&](const CommandResult& r) { reply = r; });
    ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->ok) << reply->message.value_or("");
    const FirewallSettings& shown = harness_->state().policy.settings;
    EXPECT_TRUE(shown.lockdown);
    EXPECT_TRUE(shown.lockdownSince.has_value());
    EXPECT_EQ(shown.historyRetentionDays, 7);
    EXPECT_EQ(harness_->model->firewallState(), FirewallState::lockdown);
    EXPECT_FALSE(harness_->state().toast);  // a quiet command
}

TEST_F(AppModelLiveTest, APendingNewAppModeIsAppliedOnce) {
    harness_->preferences.set(prefkeys::pendingNewAppMode, std::string("block"));
    harness_->model->start();
    ASSERT_TRUE(pumpUntil([&] {
        return upAndMirrored() && !harness_->preferences.contains(prefkeys::pendingNewAppMode);
    })) << filter_->log();
    EXPECT_EQ(harness_->state().policy.settings.newAppMode, NewAppMode::block);
    EXPECT_EQ(link().settingsSent, 1);

    // Later refreshes find the mode in the service's policy and send nothing more.
    bool refreshed = false;
    harness_->model->refresh([&] { refreshed = true; });
    ASSERT_TRUE(pumpUntil([&] { return refreshed; }));
    EXPECT_EQ(harness_->state().policy.settings.newAppMode, NewAppMode::block);
    EXPECT_EQ(link().settingsSent, 1);
}

TEST_F(AppModelLiveTest, TheServiceRestartedUnderTheModelIsFoundAgain) {
    harness_->model->start();
    ASSERT_TRUE(pumpUntil([&] { return upAndMirrored(); })) << filter_->log();
    bool done = false;
    harness_->model->pauseAppRules(std::nullopt);
    harness_->model->sendSettings(harness_->state().policy.settings,
                                  [&](const CommandResult&) { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));

    ASSERT_EQ(filter_->stop(), 0) << filter_->log();
    ASSERT_TRUE(pumpUntil([&] { return !harness_->state().connected; }));
    ASSERT_TRUE(pumpUntil([&] {
        return harness_->state().extStatus == ExtensionStatus::of(Kind::unreachable);
    }));
    EXPECT_EQ(harness_->model->firewallState(), FirewallState::notRunning);
    // The mirror keeps its last state while the service is away.
    EXPECT_EQ(harness_->state().policy.settings.rulesPausedUntil, Date::distantFuture());

    startFilter();
    ASSERT_TRUE(pumpUntil([&] { return harness_->state().connected; })) << filter_->log();
    ASSERT_TRUE(pumpUntil([&] { return harness_->state().extStatus.kind == Kind::running; }));
    // The snapshot after reconnecting shows the policy the service had saved.
    EXPECT_EQ(harness_->state().policy.settings.rulesPausedUntil, Date::distantFuture());
    EXPECT_EQ(harness_->model->firewallState(), FirewallState::paused);
}

}  // namespace
}  // namespace velmora::testing
