// The rules screen's own captures: the list in both styles, its empty state, the editor sheet
// on a temporary rule and the replace confirmation of an import.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include "app/screens/apps-rules/quick/RulesScreenFace.hpp"
#include "screens/ScreenFixture.hpp"

namespace velmora::testing {
namespace {

using screens::RulesScreenFace;

const QStringList kRuleStyles{QStringLiteral("glass"), QStringLiteral("signal")};

// Draws the window as it stands, without going through showSection, so the section and the size
// are left alone while a sheet or a confirmation is open. The three rounds wait about 240 ms in
// all before the grab.
QImage regrab(QQuickWindow* window) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        window->update();
        QTest::qWait(80);
    }
    return window->grabWindow();
}

// The face of the shown rules screen: an object of the screen's item, under the section's
// loader.
RulesScreenFace* rulesFace(QQuickWindow* window) {
    // A std::function, because the lambda calls itself and so needs a name with a known type. At
    // each item it looks at the direct QObject children first and then goes down the visual
    // children. The search by findChild stays at one level since the recursion reaches the deeper
    // items itself. The result is null when no item holds a face.
    std::function<RulesScreenFace*(QQuickItem*)> find = [&](QQuickItem* item) -> RulesScreenFace* {
        if (auto* face = item->findChild<RulesScreenFace*>(QString(), Qt::FindDirectChildrenOnly))
            return face;
        for (QQuickItem* child : item->childItems())
            if (auto* face = find(child)) return face;
        return nullptr;
    };
    return find(window->contentItem());
}

TEST(RulesCaptures, ListEditorAndImportInBothStyles) {
    ScreenFixture screens(busySnapshot());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString& style : kRuleStyles) {
        SCOPED_TRACE(style.toStdString());
        screens.setStyle(style);
        QQuickWindow* window = screens.shell->mainWindow();
        QImage image = screens.showSection(AppSection::rules);
        saveAndCheck(image, window, style + QStringLiteral("-rules-list"));
        QStringList texts = visibleTexts(window);
        EXPECT_TRUE(texts.contains("Listed in the order they're applied. The first rule that "
                                   "matches a connection decides it."));
        EXPECT_TRUE(texts.contains("How rules are applied"));
        EXPECT_TRUE(texts.contains("Hide how rules are applied"));
        EXPECT_TRUE(texts.contains("From a prompt"));
        EXPECT_TRUE(texts.contains("Imported"));
        EXPECT_TRUE(texts.contains("ALLOW"));

        RulesScreenFace* face = rulesFace(window);
        ASSERT_NE(face, nullptr);
        // The temporary rule is listed first; its editor keeps its end.
        const QString first = face->rows()->data(face->rows()->index(0),
                                                 screens::RulesListModel::RuleIDRole).toString();
        face->editRule(first);
        image = regrab(window);
        saveAndCheck(image, window, style + QStringLiteral("-rules-editor"));
        texts = visibleTexts(window);
        EXPECT_TRUE(texts.contains("Edit rule"));
        // Only the start of the text is compared, because the time that follows it isn't fixed by
        // this test.
        EXPECT_FALSE(texts.filter("Keep current end (until ").isEmpty());
        // The editor is closed without saving before the import, so the list that is exported
        // doesn't depend on the sheet.
        face->editor()->cancel();

        // An import of the exported rules waits for the replace confirmation.
        const QString path = folder.filePath(style + QStringLiteral(".json"));
        face->exportTo(path);
        face->importFrom(path);
        // Importing only reads the file and leaves the import pending; without that state there
        // would be no confirmation to capture, so the test stops here.
        ASSERT_TRUE(face->hasPendingImport());
        image = regrab(window);
        saveAndCheck(image, window, style + QStringLiteral("-rules-import"));
        texts = visibleTexts(window);
        EXPECT_TRUE(texts.contains("Replace your rules?"));
        EXPECT_FALSE(texts.filter(" imported rules").isEmpty());
        face->dropImport();
        // The image is dropped: the call is made for its event rounds, which let the confirmation
        // go away before the next style is set.
        regrab(window);
    }
}

TEST(RulesCaptures, EmptyStateAndNoMatch) {
    FilterSnapshot snapshot = emptySnapshot();
    // Cleared explicitly, so the list is empty whatever rules the fixture's policy brings along.
    snapshot.policy.rules.clear();
    ScreenFixture screens(snapshot);
    screens.setStyle(QStringLiteral("glass"));
    QQuickWindow* window = screens.shell->mainWindow();
    QImage image = screens.showSection(AppSection::rules);
    saveAndCheck(image, window, QStringLiteral("glass-rules-empty"));
    EXPECT_TRUE(visibleTexts(window).contains(
        "No rules yet. Apps follow your New apps setting. Add a rule, or answer a prompt with "
        "Always."));
    RulesScreenFace* face = rulesFace(window);
    ASSERT_NE(face, nullptr);
    face->addRule();
    image = regrab(window);
    saveAndCheck(image, window, QStringLiteral("glass-rules-new"));
    const QStringList texts = visibleTexts(window);
    EXPECT_TRUE(texts.contains("New rule"));
    // The summary of an untouched draft: a new rule starts out as a block on outbound connections
    // of any app.
    EXPECT_TRUE(texts.contains("Block Any app \u00B7 outbound"));
}

}  // namespace
}  // namespace velmora::testing
