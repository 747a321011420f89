// The app model with the real updater, notifier and prompt center in its service slots: what
// the service sends reaches them, and what they do reaches the model.
#include <gtest/gtest.h>

#include "app/core/AppCoreServices.hpp"
#include "app/core/InMemoryPreferenceStore.hpp"
#include "platform/base/ManualDispatcher.hpp"
#include "support/FakeExtensionManager.hpp"
#include "support/FakeFilterLink.hpp"
#include "support/FakeHttpClient.hpp"
#include "support/FakeNotificationCenter.hpp"
#include "support/ManifestSigner.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora {
namespace {

using namespace testing;

// Runs an AppModel with a real BlocklistManager, Notifier and PromptCenter over fakes for the
// service link, HTTP and notifications. Each test brings the model up through connect(), pushes
// something in at one edge, such as a prompt, a delta or a notice's response, and looks at what
// comes out at another. Work on the main queue waits until the ManualDispatcher is drained, so
// results that pass through it need runUntilIdle() first. Panel stands in for the prompt window by
// keeping a flag.
struct Panel final : PromptPanel {
    void present() override { visible = true; }
    void orderOut() override { visible = false; }
    bool visible = false;
};

class AppCoreServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        preferences.set("fw.onboarded", true);
        BlocklistManagerConfig config;
        config.mainQueue = main.get();
        config.clock = &dispatcher.clock();
        config.host = &blocklistHost;
        config.link = &link;
        config.http = &http;
        config.preferences = &preferences;
        config.portal = signer.settings();
        config.userAgent = "ua";
        updater = std::make_unique<BlocklistManager>(config);

        AppModelServices services;
        services.mainQueue = main.get();
        services.clock = &dispatcher.clock();
        services.link = &link;
        services.extensions = &extensions;
        services.preferences = &preferences;
        // The updater is dereferenced here, so it must exist by now, and the slots must be filled
        // before the services are moved into the model.
        connectAppCoreServices(services, *updater, notifier, prompts);
        model = std::make_unique<AppModel>(std::move(services));
        // The updater and notifier were given these hosts before there was a model, so the model
        // is attached last, before a test starts it.
        blocklistHost.attach(*model);
        notifierHost.attach(*model);
    }
    void connect(FilterSnapshot snapshot) {
        model->start();
        dispatcher.runUntilIdle();
        // Handling one snapshot may lead to a request for another, so this answers with the same
        // snapshot until no request is left.
        while (!link.snapshotCalls.empty()) {
            link.replySnapshot(snapshot);
            dispatcher.runUntilIdle();
        }
    }

    // Declared first because the queue, the notifier and the configs take their clock or queue
    // from it, and members are built in this order.
    ManualDispatcher dispatcher{fixtures::kNow.secondsSince1970};
    std::shared_ptr<SerialQueue> main = dispatcher.serialQueue("main");
    FakeFilterLink link;
    FakeExtensionManager extensions;
    InMemoryPreferenceStore preferences;
    FakeHttpClient http;
    FakeNotificationCenter center;
    ManifestSigner signer;
    Panel panel;
    int windowShown = 0;
    ModelBlocklistHost blocklistHost;
    ModelNotifierHost notifierHost{[this] { ++windowShown; }};
    Notifier notifier{center, preferences, dispatcher.clock(), notifierHost};
    PromptCenter prompts{link, panel};
    std::unique_ptr<BlocklistManager> updater;
    // Declared last, so it is destroyed first, while the updater, notifier and prompts wired into
    // it still exist.
    std::unique_ptr<AppModel> model;
};

TEST_F(AppCoreServicesTest, AConnectionWithDNSFilteringWantedChecksTheBlocklists) {
    FilterSnapshot snapshot = fixtures::snapshot();
    // Turned on in the snapshot, not in the preferences: the wish for DNS filtering must travel
    // from the service through the model to the updater.
    snapshot.policy.dns.enabled = true;
    connect(snapshot);
    ASSERT_TRUE(model->state().connected);
    ASSERT_FALSE(http.calls.empty()) << "the updater asked the portal";
    EXPECT_EQ(http.calls.front().request.url, signer.settings().manifestURL());
    EXPECT_FALSE(center.categories.empty()) << "the notifier was started";
}

TEST_F(AppCoreServicesTest, PromptsReachTheCenterAndALostConnectionDropsThem) {
    connect(fixtures::snapshot());
    PromptRequest request;
    request.id = UUID::random();
    link.showPrompt(request);
    dispatcher.runUntilIdle();
    ASSERT_EQ(prompts.queue().size(), 1u);
    EXPECT_TRUE(panel.visible);
    // The prompt is still unanswered here, so only the lost connection can empty the queue and
    // hide the panel.
    link.handleDisconnect();
    dispatcher.runUntilIdle();
    EXPECT_TRUE(prompts.queue().empty());
    EXPECT_FALSE(panel.visible);
}

TEST_F(AppCoreServicesTest, ANoticesResponseReachesTheModelAndTheWindow) {
    connect(fixtures::snapshot());
    center.respond("review", {{"appKey", "org.example.app"}});
    // Checked without draining the dispatcher, so the model must have changed by the time
    // respond() returns.
    EXPECT_EQ(model->state().section, AppSection::apps);
    EXPECT_EQ(model->state().selectedApp, "org.example.app");
    EXPECT_EQ(windowShown, 1);
    center.respond("default", {{"section", "networks"}});
    EXPECT_EQ(model->state().section, AppSection::networks);

    center.respond("block", {{"appKey", "org.example.app"}});
    dispatcher.runUntilIdle();
    ASSERT_FALSE(link.commands.empty()) << "the permission goes to the service";
    // The count was 1 after the first response, so exactly one of the two responses since then
    // raised the window.
    EXPECT_EQ(windowShown, 2);
}

TEST_F(AppCoreServicesTest, AKillSwitchBlockInADeltaPostsOneNotice) {
    connect(fixtures::snapshot());
    LiveDelta delta = fixtures::quietDelta();
    ConnectionRecord record = fixtures::record(1);
    record.verdict = Verdict::blocked;
    // The notice depends on the record's contents: it is both blocked and marked with this stage,
    // in a delta that is otherwise quiet.
    record.stage = "killSwitch";
    delta.updated.push_back(record);
    link.pushDelta(delta);
    dispatcher.runUntilIdle();
    ASSERT_EQ(center.posted.size(), 1u);
    EXPECT_EQ(center.posted[0].second.title, "Kill switch is holding your traffic");
}

}  // namespace
}  // namespace velmora
