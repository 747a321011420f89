// Draws every shared component in both styles offscreen and keeps the pictures under the build
// tree (tests/design/gallery/<style>.png, controls-<style>.png, window-<style>.png and one
// picture per sample), so that the look can be seen; each picture must have its size and must
// not be blank, and every text must be set in the family it asks for, "Inter" or "JetBrains
// Mono" (fontconfig knows neither here: only the module's registration provides them).
#include <gtest/gtest.h>

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QQmlComponent>
#include <QQuickTextDocument>
#include <QSet>
#include <QTest>

#include "QuickHarness.hpp"

namespace velmora::test {
namespace {

// Distinct colours in a picture: a blank or single-colour area has one.
int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    return colours.size();
}

// Every visible text below root asks for Inter or JetBrains Mono and gets it; both are seen.
void expectOnlyTheAppsFonts(QQuickItem* root) {
    QSet<QString> seen;
    for (QQuickItem* item : descendants(root)) {
        if (!item->isVisible()) continue;
        if (!item->inherits("QQuickText") && !item->inherits("QQuickTextInput") &&
            !item->inherits("QQuickTextEdit"))
            continue;
        const QFont font = item->property("font").value<QFont>();
        const QString shown = QFontInfo(font).family();
        SCOPED_TRACE(item->property("text").toString().toStdString());
        EXPECT_TRUE(font.family() == "Inter" || font.family() == "JetBrains Mono")
            << font.family().toStdString();
        EXPECT_EQ(shown, font.family());
        seen.insert(shown);
    }
    EXPECT_TRUE(seen.contains("Inter"));
    EXPECT_TRUE(seen.contains("JetBrains Mono"));
}

// Checks each sample below root drew something and keeps its picture as <prefix>-<name>.png.
int checkSamples(QQuickItem* root, const QImage& picture, const QString& prefix) {
    int samples = 0;
    for (QQuickItem* item : descendants(root)) {
        if (!item->objectName().startsWith(QLatin1String("sample"))) continue;
        ++samples;
        SCOPED_TRACE(item->objectName().toStdString());
        const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                               .toAlignedRect()
                               .intersected(picture.rect());
        if (area.isEmpty()) {
            ADD_FAILURE() << "empty sample";
            continue;
        }
        const QImage part = picture.copy(area);
        EXPECT_GT(distinctColours(part), 2);
        part.save(QStringLiteral(VELMORA_GALLERY_DIR "/") + prefix + QLatin1Char('-') +
                  item->objectName().mid(6) + QStringLiteral(".png"));
    }
    return samples;
}

class Gallery : public ::testing::TestWithParam<const char*> {};

TEST_P(Gallery, EveryComponentDrawsSomething) {
    const QString style = QString::fromLatin1(GetParam());
    QDir().mkpath(QStringLiteral(VELMORA_GALLERY_DIR));
    Stage stage(1200, 1500);
    auto* root = stage.loadUrl(QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
    ASSERT_TRUE(root);
    root->setProperty("styleName", style);
    QCoreApplication::processEvents();
    const QImage picture = stage.grab();
    ASSERT_EQ(picture.size(), QSize(1200, 1500));
    const QString sheet = QStringLiteral(VELMORA_GALLERY_DIR "/") + style + QStringLiteral(".png");
    ASSERT_TRUE(picture.save(sheet));
    EXPECT_GT(distinctColours(picture), 200);
    EXPECT_EQ(checkSamples(root, picture, style), 24);  // every sample of the gallery
    expectOnlyTheAppsFonts(root);
}

TEST_P(Gallery, StockControlsAndTheWindowsComponents) {
    const QString style = QString::fromLatin1(GetParam());
    QDir().mkpath(QStringLiteral(VELMORA_GALLERY_DIR));
    Stage stage(1200, 900);
    auto* root = stage.loadUrl(QUrl(QStringLiteral("qrc:/gallery/GalleryControls.qml")));
    ASSERT_TRUE(root);
    root->setProperty("styleName", style);
    stage.window().requestActivate();
    root->property("focusTarget").value<QQuickItem*>()->forceActiveFocus(Qt::TabFocusReason);
    QTest::qWait(50);
    const QImage picture = stage.grab();
    ASSERT_EQ(picture.size(), QSize(1200, 900));
    ASSERT_TRUE(picture.save(QStringLiteral(VELMORA_GALLERY_DIR "/controls-") + style +
                             QStringLiteral(".png")));
    EXPECT_EQ(checkSamples(root, picture, QStringLiteral("controls-") + style), 9);
    expectOnlyTheAppsFonts(stage.window().contentItem());
}

// A bare ApplicationWindow with only the theme set: dark, in Inter, title and outlined button
// visible against the background, the confirmation open over it.
TEST_P(Gallery, ABareApplicationWindowCarriesTheTheme) {
    const QString style = QString::fromLatin1(GetParam());
    QDir().mkpath(QStringLiteral(VELMORA_GALLERY_DIR));
    QQmlComponent component(&engine(), QUrl(QStringLiteral("qrc:/gallery/GalleryWindow.qml")));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"styleName", style}}));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(100);
    const QImage picture = window->grabWindow();
    ASSERT_TRUE(picture.save(QStringLiteral(VELMORA_GALLERY_DIR "/window-") + style +
                             QStringLiteral(".png")));
    EXPECT_TRUE(sameColour(window->color(), QColor("#2E3440")));
    auto* title = find(window->contentItem(), "windowTitle");
    ASSERT_TRUE(title);
    EXPECT_TRUE(sameColour(title->property("color").value<QColor>(), QColor("#ECEFF4")));
    EXPECT_GT(distinctColours(picture), 200);
    expectOnlyTheAppsFonts(window->contentItem());
}

INSTANTIATE_TEST_SUITE_P(Styles, Gallery, ::testing::Values("glass", "signal"));

}  // namespace
}  // namespace velmora::test
