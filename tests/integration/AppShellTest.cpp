// The real pair: the built VelmoraFilter (in-memory flow source) and the app's windows over the
// channel link, under a real X server. The app connects and shows the service's state, Lockdown
// turned on from the popover reaches the service's saved policy, and the tray icon follows the
// service being stopped and started again.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <fstream>
#include <sstream>

#include "FilterProcess.hpp"
#include "MainQueue.hpp"
#include "app/core/AppModel.hpp"
#include "app/core/InMemoryPreferenceStore.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "app/core/XPCClient.hpp"
#include "app/design/quick/Fonts.hpp"
#include "app/shell/Shell.hpp"
#include "app/shell/ShellPresenter.hpp"
#include "app/shell/TrayIcon.hpp"
#include "model/Json.hpp"
#include "platform/base/Logger.hpp"
#include "platform/base/Clock.hpp"
#include "support/FakeExtensionManager.hpp"
#include "tests/support/TempDirectory.hpp"

// Drives the app's real windows against a live service process and checks that both sides agree.
// The fixture starts the service, then builds link, model and shell, each using the one before,
// and takes them down in reverse. A click travels from the popover through model and link to the
// service; the test reads the result from the service's policy file, from the model's state and
// from the tray. The app side lives on the Qt event loop, so each wait has to keep that loop
// turning. The QML modules are static plugins, which Qt finds only if they are imported here.
Q_IMPORT_QML_PLUGIN(Velmora_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace velmora::testing {
namespace {

// Tests the condition about every 20 ms, and qWait handles Qt events in between. Only the waits
// count towards the limit, so 20000 means 1000 rounds, with one last test after them.
bool pumpUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (done()) return true;
        QTest::qWait(20);
    }
    return done();
}

// Gives nothing both when the file is missing and when its text does not decode, so a caller that
// polls can treat either as not saved yet.
std::optional<Policy> savedPolicy(const FilterProcess& filter) {
    std::ifstream in(filter.dataDirectory() + "/policy.json");
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return json::tryDecode<Policy>(text.str());
}

class AppShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startFilter();
        ::setenv("VELMORA_RUNTIME_DIR", filter_->runtimeDirectory().c_str(), 1);
        preferences_.registerDefaults(preferenceDefaults());
        // Set before the model and the shell exist, so both find it from their first read.
        preferences_.set(prefkeys::onboarded, true);
        XPCClientOptions options;
        options.logger = std::make_shared<Logger>(
            "net.velmoravpn.firewall.app", "channel",
            std::make_shared<SystemLogSink>("velmora-test", true));
        // No socket path is given in the options; the runtime directory put into the environment
        // above leads the link to this service, so the service has to be started first.
        link_ = std::make_unique<XPCClient>(mainQueue_, options);
        AppModelServices services;
        services.mainQueue = mainQueue_.get();
        services.clock = &systemClock();
        services.link = link_.get();
        services.extensions = &extensions_;
        services.preferences = &preferences_;
        model_ = std::make_unique<AppModel>(std::move(services));
        ShellServices shellServices;
        shellServices.model = model_.get();
        shellServices.extensions = &extensions_;
        shellServices.preferences = &preferences_;
        shell_ = std::make_unique<Shell>(std::move(shellServices));
        // Loading comes before the model starts and before a window is shown. If it fails,
        // GoogleTest skips the test body but still runs TearDown.
        ASSERT_TRUE(shell_->load());
        model_->start();
        shell_->showMainWindow();
    }
    void TearDown() override {
        // The shell holds a raw pointer to the model and the model one to the link, so the users
        // go before what they use.
        shell_.reset();
        model_.reset();
        link_.reset();
        filter_.reset();
    }
    void startFilter() {
        FilterProcessOptions options;
        options.baseDirectory = base_.path();
        // Each start uses the same base directory, so a service started again finds the policy
        // saved by the one before it.
        filter_ = std::make_unique<FilterProcess>(options);
        std::string why;
        ASSERT_TRUE(filter_->start(&why)) << why;
    }
    bool connected() { return model_->state().connected; }

    // Declared before the service, so the folder outlives the process that writes into it.
    TempDirectory base_;
    std::unique_ptr<FilterProcess> filter_;
    std::shared_ptr<MainQueue> mainQueue_ = MainQueue::create();
    InMemoryPreferenceStore preferences_;
    FakeExtensionManager extensions_;
    std::unique_ptr<XPCClient> link_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<Shell> shell_;
};

TEST_F(AppShellTest, LockdownFromThePopoverReachesTheServiceAndTheTrayFollowsTheService) {
    ASSERT_TRUE(pumpUntil([&] { return connected(); })) << filter_->log();
    ASSERT_TRUE(pumpUntil([&] { return model_->state().extensionVersion.has_value(); }));
    const QString runningImage = shell_->tray().image();
    EXPECT_NE(runningImage, QString());

    // Lockdown from the popover, through its inline confirmation.
    shell_->showPopover();
    QQuickWindow* popover = shell_->popover();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    // The second button belongs to the confirmation that the first one opens, so the order
    // matters, and each must become visible and enabled before it is used.
    for (const char* name : {"askLockdown", "turnOnLockdown"}) {
        auto* button = popover->findChild<QQuickItem*>(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(pumpUntil([&] { return button->isVisible() && button->isEnabled(); })) << name;
        // Raises the button's signal by name, without a pointer event, so the result does not
        // depend on where the window or the pointer is.
        QMetaObject::invokeMethod(button, "clicked");
        QCoreApplication::processEvents();
    }
    // Reads the file from disk rather than the model's state, which proves that the command got
    // through to the service.
    ASSERT_TRUE(pumpUntil([&] {
        auto policy = savedPolicy(*filter_);
        return policy && policy->settings.lockdown;
    })) << filter_->log();
    // The service saves the policy before its reply reaches the app, so the app may still be
    // on its way there.
    EXPECT_TRUE(pumpUntil([&] { return model_->state().policy.settings.lockdown; }));
    EXPECT_TRUE(pumpUntil([&] { return shell_->tray().image() == "TrayError"; }));
    EXPECT_EQ(shell_->tray().image(), "TrayError");  // Lockdown needs attention
    EXPECT_EQ(shell_->tray().toolTip(), "VelmoraVPN Firewall: Lockdown on");

    // The service stops: the app notices and says so; it comes back: so does the app.
    ASSERT_TRUE(filter_->stop());
    ASSERT_TRUE(pumpUntil([&] { return !connected(); }));
    EXPECT_EQ(shell_->presenter().firewallState(), "notRunning");
    EXPECT_EQ(shell_->tray().toolTip(), "VelmoraVPN Firewall: Not running");
    startFilter();
    // The model has to notice the new service by itself, so this wait has a longer limit than the
    // others.
    ASSERT_TRUE(pumpUntil([&] { return connected(); }, 30000)) << filter_->log();
    // Nobody turns Lockdown on again here; the state comes from the policy file that outlived the
    // restart.
    ASSERT_TRUE(pumpUntil([&] { return shell_->presenter().firewallState() == "lockdown"; }));
    EXPECT_EQ(shell_->tray().toolTip(), "VelmoraVPN Firewall: Lockdown on");
}

}  // namespace
}  // namespace velmora::testing

// The order matters: the process is prepared before QApplication is built, and fonts are
// registered after it, because Qt's font handling needs an application object.
int main(int argc, char** argv) {
    velmora::prepareAppProcess();
    QApplication app(argc, argv);
    velmora::registerFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
