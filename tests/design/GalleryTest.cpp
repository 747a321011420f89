// Draws every shared component in both styles offscreen and keeps the pictures under the build
// tree (tests/design/gallery/<style>.png and one picture per sample), so that the look can be
// seen; each picture must have its size and must not be blank.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSet>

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

    int samples = 0;
    for (QQuickItem* item : descendants(root)) {
        if (!item->objectName().startsWith(QLatin1String("sample"))) continue;
        ++samples;
        SCOPED_TRACE(item->objectName().toStdString());
        const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                               .toAlignedRect()
                               .intersected(picture.rect());
        ASSERT_FALSE(area.isEmpty());
        const QImage part = picture.copy(area);
        EXPECT_GT(distinctColours(part), 2);
        part.save(QStringLiteral(VELMORA_GALLERY_DIR "/") + style + QLatin1Char('-') +
                  item->objectName().mid(6) + QStringLiteral(".png"));
    }
    EXPECT_EQ(samples, 24);  // every sample of the gallery
}

INSTANTIATE_TEST_SUITE_P(Styles, Gallery, ::testing::Values("glass", "signal"));

}  // namespace
}  // namespace velmora::test
