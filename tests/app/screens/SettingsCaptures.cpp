// The settings screen in both styles over the busy fixture, top and bottom, and the turn-off
// confirmation; the texts of every card are looked for in the scene.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "app/screens/history-settings/quick/SettingsFace.hpp"
#include "screens/ScreenFixture.hpp"
#include "screens/SceneSearch.hpp"

namespace velmora::testing {
namespace {

// Scrolls the settings list to its top or bottom and returns a grab of the whole window. A missing
// scroller is reported with EXPECT, as ASSERT cannot be used in a function that returns a value,
// and the caller then gets a null image.
QImage scrolledTo(ScreenFixture& screens, bool bottom) {
    QQuickWindow* window = screens.shell->mainWindow();
    auto* scroller = findInScene<QQuickItem>(window, "settingsScroller");
    EXPECT_TRUE(scroller);
    if (!scroller) return {};
    const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
    // Content shorter than the view gives a negative end: 500 high in a view of 700 would scroll
    // to -200, so it is held at 0.
    scroller->setProperty("contentY", bottom ? std::max<qreal>(0, end) : 0);
    // Lets the event loop run so that the new position is laid out and drawn before the grab.
    QTest::qWait(120);
    return window->grabWindow();
}

TEST(SettingsCaptures, TheScreenInBothStyles) {
    ScreenFixture screens(busySnapshot());
    InMemoryLoginItem login;
    SettingsFace::setLoginItemForTesting(&login);
    // The style name starts each capture's name, so the second pass does not overwrite the first,
    // as in glass-settings-top and signal-settings-top.
    for (const QString& style : {QStringLiteral("glass"), QStringLiteral("signal")}) {
        SCOPED_TRACE(style.toStdString());
        screens.setStyle(style);
        screens.showSection(AppSection::settings);
        QQuickWindow* window = screens.shell->mainWindow();
        saveAndCheck(scrolledTo(screens, false), window, style + "-settings-top");
        QStringList texts = visibleTexts(window);
        for (const char* text : {"Settings", "Allow and tell me (recommended)", "Ask me",
                                 "Trust Debian software", "If you don't answer a prompt",
                                 "Appearance", "Calm, one look", "Menu bar popover",
                                 "Open at login"}) {
            EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
        }
        saveAndCheck(scrolledTo(screens, true), window, style + "-settings-bottom");
        // Read again after the scroll, since the list above was taken with the screen at its top.
        texts = visibleTexts(window);
        for (const char* text : {"Restore connectivity", "Restore\u2026", "Pause 5 min",
                                 "Turn off\u2026", "Remove from this computer",
                                 "Blocklist licences and credits", "Keep history for"}) {
            EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
        }

        auto* face = findInScene<SettingsFace>(window);
        // ASSERT rather than EXPECT, because the next lines use the pointer.
        ASSERT_TRUE(face);
        face->recoveryAction(QStringLiteral("turnOff"));
        QTest::qWait(300);
        saveAndCheck(window->grabWindow(), window, style + "-settings-turnoff");
        // Dismisses the confirmation, so that the next style's captures do not start with it still
        // open.
        face->cancel();
        QTest::qWait(100);
    }
    SettingsFace::setLoginItemForTesting(nullptr);
}

}  // namespace
}  // namespace velmora::testing
