// The screenshot run: the main window in every section and the popover, in both styles, over a
// busy fixture and an empty one. Each PNG is checked to be drawn, and the texts the fixture
// implies are looked for in the scene.
#include <gtest/gtest.h>

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

#include "app/design/quick/Fonts.hpp"
#include "app/shell/ShellNavigation.hpp"
#include "screens/ScreenFixture.hpp"

// Statically linked QML plugins are left out of the program unless it names them, and their
// modules then can't be loaded. The plugin for Velmora.App is imported in ScreenFixture.cpp.
Q_IMPORT_QML_PLUGIN(Velmora_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_ScreensPlugin)

namespace velmora::testing {
namespace {

const QStringList kStyles{QStringLiteral("glass"), QStringLiteral("signal")};

// Used for both the file name and the trace, so a failure points to its PNG. fromUtf8 reads up to
// a terminating zero, so the raw value has to end with one.
QString name(const QString& style, AppSection section) {
    return style + QLatin1Char('-') + QString::fromUtf8(rawValue(section).data());
}

TEST(ScreenshotRun, EverySectionInBothStyles) {
    ScreenFixture screens(busySnapshot());
    for (const QString& style : kStyles) {
        screens.setStyle(style);
        for (AppSection section : kAllAppSections) {
            SCOPED_TRACE(name(style, section).toStdString());
            QImage image = screens.showSection(section);
            saveAndCheck(image, screens.shell->mainWindow(), name(style, section));
            QStringList texts = visibleTexts(screens.shell->mainWindow());
            // The navigation names every section; the changed app heads the banner.
            if (style == QLatin1String("glass")) {
                EXPECT_TRUE(texts.contains("Live connections"));
                // busySnapshot sets the counter to 1284; the screen is expected to group the
                // digits.
                EXPECT_TRUE(texts.contains("1,284")) << "blocked-today badge";
                EXPECT_TRUE(texts.contains("Needs review"));
                EXPECT_TRUE(texts.contains("CHANGED"));
                EXPECT_TRUE(texts.contains("VelmoraVPN connected"));
            } else {
                EXPECT_TRUE(texts.contains("LIVE"));
                EXPECT_TRUE(texts.contains("ATTENTION · VPN ON"));
            }
            // Follows from app 1 in busySnapshot, which is named Thunderbird and marked as
            // changed. Both styles must show it in every section.
            EXPECT_TRUE(texts.contains("Thunderbird has changed"));
        }
    }
}

TEST(ScreenshotRun, PopoverInBothStyles) {
    ScreenFixture screens(busySnapshot());
    for (const QString& style : kStyles) {
        screens.setStyle(style);
        QImage image = screens.showPopover();
        saveAndCheck(image, screens.shell->popover(), style + QStringLiteral("-popover"));
        QStringList texts = visibleTexts(screens.shell->popover());
        EXPECT_TRUE(texts.contains("Recently blocked"));
        EXPECT_TRUE(texts.contains("Lockdown…"));
        if (style == QLatin1String("glass")) {
            EXPECT_TRUE(texts.contains("Needs attention"));
            // The count is part of the same text here, so the texts are filtered by the ending;
            // the signal style shows the number as a text of its own.
            EXPECT_TRUE(texts.filter(" blocked today").size() == 1);
        } else {
            EXPECT_TRUE(texts.contains("Attention."));
            EXPECT_TRUE(texts.contains("1,284"));
        }
        // Hidden so that the next style shows the popover afresh instead of finding it already
        // open.
        screens.shell->popover()->hide();
    }
}

TEST(ScreenshotRun, AFreshInstallation) {
    ScreenFixture screens(emptySnapshot());
    screens.setStyle(QStringLiteral("glass"));
    QImage image = screens.showSection(AppSection::overview);
    saveAndCheck(image, screens.shell->mainWindow(), QStringLiteral("glass-empty"));
    QStringList texts = visibleTexts(screens.shell->mainWindow());
    // With no apps in the snapshot there is nothing to review, so the heading that the busy run
    // requires must be absent.
    EXPECT_FALSE(texts.contains("Needs review"));
    image = screens.showPopover();
    saveAndCheck(image, screens.shell->popover(), QStringLiteral("glass-popover-empty"));
    EXPECT_TRUE(visibleTexts(screens.shell->popover())
                    .contains("Nothing blocked in the last few minutes."));
}

}  // namespace
}  // namespace velmora::testing

// The application object must exist before any window and outlive them all; the fixtures live
// inside the tests, so their windows are gone before it is. The fonts are registered before the
// tests run, so that the first capture already has them. The result is non-zero when a test fails.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmora::registerFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
