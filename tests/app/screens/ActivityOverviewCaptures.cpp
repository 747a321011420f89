// The overview's own captures: a fresh installation in both styles, the busy day's review card
// and signal board, and Return in the search field leading to the live connections.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "screens/ScreenFixture.hpp"

namespace velmora::testing {
namespace {

// Items made by loaders are found through the visual tree, not the object tree.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    // The item itself is tried before its children, depth first, so the first match in that order
    // wins. Null means that no item under the start has the name.
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

// One fixture serves both styles: the style is switched on the living window and the section shown
// again. Each style words the same state differently, so the texts are checked per style, for
// example "Protected" in glass and "Guarded." in signal.
TEST(ActivityOverviewCaptures, AFreshInstallationInBothStyles) {
    ScreenFixture screens(emptySnapshot());
    for (const QString& style : {QStringLiteral("glass"), QStringLiteral("signal")}) {
        SCOPED_TRACE(style.toStdString());
        screens.setStyle(style);
        QImage image = screens.showSection(AppSection::overview);
        saveAndCheck(image, screens.shell->mainWindow(), style + QStringLiteral("-overview-empty"));
        const QStringList texts = visibleTexts(screens.shell->mainWindow());
        if (style == QLatin1String("glass")) {
            EXPECT_TRUE(texts.contains("Protected"));
            // An empty connection list does not mean empty counters: 0 open stands beside 7
            // blocked today.
            EXPECT_TRUE(texts.contains("0 open · 7 blocked today · Home profile"));
            EXPECT_TRUE(texts.contains("No connections in the last five minutes."));
            EXPECT_TRUE(texts.contains("Nothing is connecting in"));
            EXPECT_FALSE(texts.contains("Needs your review"));
        } else {
            EXPECT_TRUE(texts.contains("Guarded."));
            EXPECT_TRUE(texts.contains("DECISION LOG"));
            EXPECT_TRUE(texts.contains("ALL CONNECTIONS →"));
            EXPECT_TRUE(texts.contains("0 b/s ↓  0 b/s ↑"));
            EXPECT_FALSE(texts.contains("No connections in the last five minutes."))
                << "the signal board shows no empty-state text";
        }
    }
}

// The glass half checks texts only. The one image saved here is taken after the switch to signal,
// so it shows a window restyled while the overview was open.
TEST(ActivityOverviewCaptures, ABusyDay) {
    ScreenFixture screens(busySnapshot());
    screens.setStyle(QStringLiteral("glass"));
    screens.showSection(AppSection::overview);
    QStringList texts = visibleTexts(screens.shell->mainWindow());
    EXPECT_TRUE(texts.contains("Needs attention"));
    EXPECT_TRUE(texts.contains("Needs your review"));
    // The list is searched for a whole text, so "7" must stand alone on the screen and is not met
    // by a longer number such as "17".
    EXPECT_TRUE(texts.contains("7")) << "six new apps, one of them also changed and counted twice";
    EXPECT_TRUE(texts.contains("Thunderbird"));
    EXPECT_TRUE(texts.contains("Review"));
    EXPECT_TRUE(texts.contains("VelmoraVPN connected"));
    EXPECT_TRUE(texts.contains("See all live connections"));

    screens.setStyle(QStringLiteral("signal"));
    QImage image = screens.showSection(AppSection::overview);
    saveAndCheck(image, screens.shell->mainWindow(), QStringLiteral("signal-overview-restyled"));
    // The texts are a copy taken at one moment and must be gathered again after the style changes.
    texts = visibleTexts(screens.shell->mainWindow());
    EXPECT_TRUE(texts.contains("Attention."));
    EXPECT_TRUE(texts.contains("On · 6,120 blocked"));
    EXPECT_TRUE(texts.contains("DESTINATIONS NOW"));
}

TEST(ActivityOverviewCaptures, ReturnInTheSearchFieldOpensTheConnections) {
    ScreenFixture screens(busySnapshot());
    screens.setStyle(QStringLiteral("glass"));
    screens.showSection(AppSection::overview);
    QQuickWindow* window = screens.shell->mainWindow();
    QQuickItem* search = findItem(window->contentItem(), QStringLiteral("overviewSearch"));
    ASSERT_TRUE(search);
    // The search starts at the overview's field, not at the window, so an input of the same name
    // elsewhere on the screen is not picked.
    QQuickItem* input = findItem(search, QStringLiteral("searchInput"));
    ASSERT_TRUE(input);
    // The key below is sent to the window, which hands it to the item with active focus. The input
    // must therefore have the focus before the key is pressed.
    window->requestActivate();
    input->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Nothing was typed, so this also shows that Return leads to the connections with an empty
    // search and leaves the text empty.
    EXPECT_EQ(screens.harness.state().section, AppSection::connections);
    EXPECT_EQ(screens.harness.state().searchText, "");
}

}  // namespace
}  // namespace velmora::testing
