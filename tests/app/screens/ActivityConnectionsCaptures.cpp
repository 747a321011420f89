// Captures of the live connections screen beyond the run over every section: the empty state,
// the grouped list with an app opened, and the flat list with a selected row and its detail pane,
// in both styles.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "screens/ScreenFixture.hpp"

namespace velmora::testing {
namespace {

const QStringList kCaptureStyles{QStringLiteral("glass"), QStringLiteral("signal")};

// A named object of the screen: the items' own objects hang off the item tree.
QObject* partUnder(QQuickItem* item, const QString& name) {
    if (QObject* part = item->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return part;
    for (QQuickItem* child : item->childItems()) {
        if (QObject* part = partUnder(child, name)) return part;
    }
    return nullptr;
}

QObject* screenPart(ScreenFixture& screens, const char* name) {
    return partUnder(screens.shell->mainWindow()->contentItem(), QString::fromUtf8(name));
}

// Waits out the detail pane's entry (at most 0.45 s) and draws the window again.
QImage redraw(ScreenFixture& screens) {
    QQuickWindow* window = screens.shell->mainWindow();
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        window->update();
        QTest::qWait(200);
    }
    return window->grabWindow();
}

TEST(ActivityConnectionsCaptures, EmptyStateInBothStyles) {
    ScreenFixture screens(emptySnapshot());
    for (const QString& style : kCaptureStyles) {
        screens.setStyle(style);
        QImage image = screens.showSection(AppSection::connections);
        saveAndCheck(image, screens.shell->mainWindow(), style + QStringLiteral("-connections-empty"));
        const QStringList texts = visibleTexts(screens.shell->mainWindow());
        EXPECT_TRUE(texts.contains("Nothing has connected in the last five minutes."));
        EXPECT_TRUE(texts.contains(QString::fromUtf8("0 connections \u00B7 0 apps")));
        EXPECT_FALSE(texts.contains("Clear search"));
    }
    screens.harness.model->setSearchText("zoom");
    QImage image = redraw(screens);
    saveAndCheck(image, screens.shell->mainWindow(), QStringLiteral("signal-connections-no-match"));
    EXPECT_TRUE(visibleTexts(screens.shell->mainWindow()).contains("Clear search"));
    screens.harness.model->setSearchText("");
}

TEST(ActivityConnectionsCaptures, GroupedWithAnAppOpened) {
    ScreenFixture screens(busySnapshot());
    for (const QString& style : kCaptureStyles) {
        screens.setStyle(style);
        screens.showSection(AppSection::connections);
        QObject* list = screenPart(screens, "connectionsList");
        ASSERT_NE(list, nullptr);
        QMetaObject::invokeMethod(list, "toggleExpanded",
                                  Q_ARG(QString, QString::fromStdString(fixtures::appKey(0))));
        QImage image = redraw(screens);
        saveAndCheck(image, screens.shell->mainWindow(),
                     style + QStringLiteral("-connections-grouped-open"));
        const QStringList texts = visibleTexts(screens.shell->mainWindow());
        EXPECT_TRUE(texts.contains(QString::fromUtf8("3,000 connections \u00B7 400 apps")));
        EXPECT_TRUE(texts.contains("App 0"));
        EXPECT_TRUE(texts.contains("DESTINATION"));
    }
}

TEST(ActivityConnectionsCaptures, FlatListWithTheDetailPaneOpen) {
    ScreenFixture screens(busySnapshot());
    const FilterSnapshot busy = busySnapshot();
    for (const QString& style : kCaptureStyles) {
        screens.setStyle(style);
        // A blocked record near the top, so its row shows selected beside the detail pane.
        screens.harness.model->setSelectedConnection(busy.connections[4].id);
        screens.showSection(AppSection::connections);
        QObject* list = screenPart(screens, "connectionsList");
        ASSERT_NE(list, nullptr);
        list->setProperty("grouped", false);
        QImage image = redraw(screens);
        saveAndCheck(image, screens.shell->mainWindow(),
                     style + QStringLiteral("-connections-details"));
        const QStringList texts = visibleTexts(screens.shell->mainWindow());
        EXPECT_TRUE(texts.contains("Allow App 4 to reach this destination"));
        EXPECT_TRUE(texts.contains("Block all outbound connections for App 4"));
        EXPECT_TRUE(texts.contains("Open App 4 in Apps"));
        EXPECT_TRUE(texts.contains("Identified developer"));
        EXPECT_TRUE(texts.contains("Blocked by your rule."));
    }
}

}  // namespace
}  // namespace velmora::testing
