// The history screen in the screenshot run: the busy day in both styles (the in-memory link
// answers history queries from the fixture's records), the blocked look-ups, the delete
// confirmation, and the empty state of a fresh installation.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "screens/ScreenFixture.hpp"

namespace velmora::testing {
namespace {

// Shows the history screen, changes its state through its own model object and checks the images
// and texts that result. This depth-first search finds the screen's view in the visual tree, and
// historyModel takes the model from that view, so the history section must be shown first. A
// property set on the model reaches the window only with time, so settleAndGrab follows each such
// change before the texts are read.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// Returns null when the view is not found or holds no model. The check here only records the
// failure, as a fatal assertion cannot be used in a function that returns a value, so callers must
// stop on null themselves.
QObject* historyModel(ScreenFixture& screens) {
    QQuickItem* view =
        findItem(screens.shell->mainWindow()->contentItem(), QStringLiteral("historyView"));
    EXPECT_NE(view, nullptr) << "the history screen is not shown";
    return view ? view->property("screenModel").value<QObject*>() : nullptr;
}

// Six rounds of 60 ms give the window at least 360 ms. Each wait also runs the event loop, so
// bindings, animations and the requested frames can go on before the grab.
QImage settleAndGrab(ScreenFixture& screens) {
    QQuickWindow* window = screens.shell->mainWindow();
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        window->update();
        QTest::qWait(60);
    }
    return window->grabWindow();
}

TEST(HistoryCaptures, ABusyDayInBothStyles) {
    ScreenFixture screens(busySnapshot());
    for (const QString& style : QStringList{QStringLiteral("glass"), QStringLiteral("signal")}) {
        SCOPED_TRACE(style.toStdString());
        screens.setStyle(style);
        QImage image = screens.showSection(AppSection::history);
        saveAndCheck(image, screens.shell->mainWindow(), style + QStringLiteral("-history-busy"));
        QStringList texts = visibleTexts(screens.shell->mainWindow());
        EXPECT_TRUE(texts.contains("History"));
        EXPECT_TRUE(texts.contains("Kept on this computer for 7 days. Never uploaded."));
        // On failure the message lists each gathered text, which shows what count was drawn
        // instead.
        EXPECT_TRUE(texts.contains("1,000+ events")) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains("APP"));
        EXPECT_TRUE(texts.contains("App 0"));
        EXPECT_FALSE(texts.contains("Loading\u2026"));

        // The model is looked up again in each pass, so no pointer is carried across a change of
        // style.
        QObject* model = historyModel(screens);
        ASSERT_NE(model, nullptr);
        // setProperty does not fail the test when the name is wrong; the texts checked below are
        // what show that the mode has really changed.
        model->setProperty("mode", QStringLiteral("lookups"));
        image = settleAndGrab(screens);
        saveAndCheck(image, screens.shell->mainWindow(),
                     style + QStringLiteral("-history-lookups"));
        texts = visibleTexts(screens.shell->mainWindow());
        EXPECT_TRUE(texts.contains("Blocked lookups"));
        EXPECT_FALSE(texts.contains("Blocked only")) << "connection filters hide in this mode";
        // Sets the mode back, as the next style's pass begins by expecting the connections list.
        model->setProperty("mode", QStringLiteral("connections"));
    }
}

TEST(HistoryCaptures, TheDeleteConfirmation) {
    ScreenFixture screens(busySnapshot());
    screens.setStyle(QStringLiteral("glass"));
    screens.showSection(AppSection::history);
    QObject* model = historyModel(screens);
    ASSERT_NE(model, nullptr);
    // The question is opened through its flag, without a click, and is never confirmed here, so
    // the test only draws it.
    model->setProperty("confirmDelete", true);
    QImage image = settleAndGrab(screens);
    saveAndCheck(image, screens.shell->mainWindow(), QStringLiteral("glass-history-delete"));
    QStringList texts = visibleTexts(screens.shell->mainWindow());
    EXPECT_TRUE(texts.contains("Delete all connection history?"));
    EXPECT_TRUE(texts.contains("Delete history"));
    EXPECT_TRUE(texts.contains("Cancel"));
}

TEST(HistoryCaptures, TheEmptyState) {
    ScreenFixture screens(emptySnapshot());
    for (const QString& style : QStringList{QStringLiteral("glass"), QStringLiteral("signal")}) {
        screens.setStyle(style);
        QImage image = screens.showSection(AppSection::history);
        saveAndCheck(image, screens.shell->mainWindow(), style + QStringLiteral("-history-empty"));
        QStringList texts = visibleTexts(screens.shell->mainWindow());
        EXPECT_TRUE(texts.contains("Nothing recorded for this filter."));
        // An exact count, without the plus sign that the busy day's "1,000+ events" carries.
        EXPECT_TRUE(texts.contains("0 events"));
    }
}

}  // namespace
}  // namespace velmora::testing
