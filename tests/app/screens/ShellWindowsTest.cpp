// The shell's windows as a user drives them: shortcuts reach their sections, the styles follow
// the preferences at once in both windows, and a second launch finds the first.
#include <gtest/gtest.h>

#include <functional>

#include <QLocalServer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/PreferenceKeys.hpp"
#include "app/shell/ShellPresenter.hpp"
#include "app/shell/SingleInstance.hpp"
#include "screens/ScreenFixture.hpp"

namespace velmora::testing {
namespace {

void press(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window, key, modifiers);
    QCoreApplication::processEvents();
}

TEST(ShellWindows, ShortcutsReachTheirSections) {
    ScreenFixture screens(busySnapshot());
    screens.showSection(AppSection::overview);
    QQuickWindow* window = screens.shell->mainWindow();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    const std::pair<Qt::Key, AppSection> keys[] = {
        {Qt::Key_5, AppSection::dns}, {Qt::Key_9, AppSection::settings},
        {Qt::Key_2, AppSection::connections}, {Qt::Key_1, AppSection::overview}};
    for (auto [key, section] : keys) {
        press(window, key, Qt::ControlModifier);
        EXPECT_EQ(screens.harness.state().section, section);
    }

    // Ctrl+K: the live connections, with the search asked to take the focus.
    press(window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(screens.harness.state().section, AppSection::connections);
    // The live connections screen takes the request: its search field has the focus.
    EXPECT_FALSE(screens.harness.model->takeSearchFocusRequest());
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == QLatin1String("connectionsSearch")) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child)) return found;
        return nullptr;
    };
    QQuickItem* search = find(window->contentItem());
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->property("fieldFocus").toBool());

    // Ctrl+Shift+L with Lockdown off only shows the VPN screen, which asks first.
    press(window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(screens.harness.state().section, AppSection::vpn);
    EXPECT_FALSE(screens.harness.state().policy.settings.lockdown);
    EXPECT_TRUE(screens.harness.link.commands.empty());

    // With Lockdown on it turns it off at once.
    screens.harness.model->setLockdown(true);
    screens.harness.run();
    screens.harness.link.commands.clear();
    press(window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    screens.harness.run();
    EXPECT_FALSE(screens.harness.state().policy.settings.lockdown);
    EXPECT_EQ(screens.harness.link.commands.size(), 1u);
}

TEST(ShellWindows, StylesFollowThePreferencesInBothWindows) {
    ScreenFixture screens(busySnapshot());
    ShellPresenter& shell = screens.shell->presenter();
    screens.showSection(AppSection::overview);
    screens.showPopover();
    auto has = [](QQuickWindow* window, const char* text) {
        return visibleTexts(window).contains(QString::fromUtf8(text));
    };

    // Glass: the sidebar and the orb's title.
    EXPECT_TRUE(has(screens.shell->mainWindow(), "Live connections"));
    EXPECT_TRUE(has(screens.shell->popover(), "Needs attention"));

    // Signal in the window; the popover follows at once.
    screens.setStyle(QStringLiteral("signal"));
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.style(), "signal");
    EXPECT_EQ(shell.popoverStyle(), "signal");
    EXPECT_TRUE(has(screens.shell->mainWindow(), "LIVE"));
    EXPECT_FALSE(has(screens.shell->mainWindow(), "Live connections"));
    EXPECT_TRUE(has(screens.shell->popover(), "Attention."));

    // The popover's own style, then back to following; any other text follows too.
    screens.harness.preferences.set(prefkeys::popoverStyle, std::string("glass"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(has(screens.shell->popover(), "Needs attention"));
    EXPECT_TRUE(has(screens.shell->mainWindow(), "LIVE"));
    screens.harness.preferences.set(prefkeys::popoverStyle, std::string("Glass"));
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.popoverStyle(), "signal");
    screens.harness.preferences.set(prefkeys::popoverStyle, std::string("follow"));
    EXPECT_EQ(shell.popoverStyle(), "signal");
}

TEST(ShellWindows, TheInlineLockdownConfirmationAsksBeforeActing) {
    ScreenFixture screens(busySnapshot());
    screens.showPopover();
    QQuickWindow* popover = screens.shell->popover();
    auto click = [&](const char* name) {
        auto* button = popover->findChild<QQuickItem*>(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        QMetaObject::invokeMethod(button, "clicked");
        QCoreApplication::processEvents();
    };
    click("askLockdown");
    EXPECT_FALSE(screens.harness.state().policy.settings.lockdown);
    click("cancelLockdown");
    click("askLockdown");
    click("turnOnLockdown");
    screens.harness.run();
    // On at once in the app's copy, before the service has answered.
    EXPECT_TRUE(screens.harness.state().policy.settings.lockdown);
    EXPECT_EQ(screens.harness.link.commands.size(), 1u);
    EXPECT_TRUE(visibleTexts(popover).contains("Turn off Lockdown"));
}

TEST(ShellWindows, ASecondLaunchAsksTheFirstToShowItsWindow) {
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/instance");
    SingleInstance first(name);
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    SingleInstance second(name);
    EXPECT_FALSE(second.becomePrimary());
    EXPECT_TRUE(shown.wait(2000));
    EXPECT_EQ(shown.count(), 1);

    // A socket left by an instance that died does not keep the next one out.
    {
        QLocalServer stale;
        QLocalServer::removeServer(dir.path() + QStringLiteral("/stale"));
        ASSERT_TRUE(stale.listen(dir.path() + QStringLiteral("/stale")));
        stale.close();
    }
    SingleInstance next(dir.path() + QStringLiteral("/stale"));
    EXPECT_TRUE(next.becomePrimary());
}

}  // namespace
}  // namespace velmora::testing
