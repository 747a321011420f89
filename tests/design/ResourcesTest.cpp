// Fonts, icons, token singletons and the icon cache.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "QuickHarness.hpp"
#include "app/design/VLIcon.hpp"
#include "app/design/quick/Fonts.hpp"
#include "app/design/quick/IconCache.hpp"
#include "app/design/quick/VLIconItem.hpp"

namespace velmora::test {
namespace {

// The created item dies at the end of its statement. Only the side effect of the import matters:
// the fonts stay registered for the whole process.
TEST(Fonts, LoadingTheModuleRegistersBothFamilies) {
    // Nothing but importing the module: fontconfig here knows only DejaVu.
    ASSERT_TRUE(create("Item {}"));
    QStringList files = fontFilesInResources();
    EXPECT_EQ(files.size(), 7);
    // removeDuplicates() returns how many entries it took out, so 0 means that the seven names all
    // differ.
    EXPECT_EQ(files.removeDuplicates(), 0);
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains("Inter"));
    EXPECT_TRUE(families.contains("JetBrains Mono"));
    // The weights of the scale resolve to real faces, not to synthesised ones.
    for (int weight :
         {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold, QFont::ExtraBold}) {
        QFont font("Inter");
        font.setWeight(static_cast<QFont::Weight>(weight));
        EXPECT_EQ(QFontInfo(font).family(), "Inter");
        // QFontInfo describes the font that was matched, not the one requested. If a weight had no
        // face of its own, a neighbouring weight would be reported here and the comparison would
        // fail.
        EXPECT_EQ(QFontInfo(font).weight(), weight);
    }
    QFont mono("JetBrains Mono");
    mono.setWeight(QFont::Medium);
    EXPECT_EQ(QFontInfo(mono).family(), "JetBrains Mono");
    EXPECT_TRUE(QFontInfo(mono).fixedPitch());
}

// A font file the build meant to carry but the resources lack is named in the log, once.
TEST(Fonts, AMissingFileIsLoggedOnce) {
    // Static because a message handler is a plain function pointer, so the lambda can capture
    // nothing. Clearing it keeps the count right when the test is repeated in one process.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { messages << message; });
    registerFonts({QStringLiteral("Inter-Regular.otf"), QStringLiteral("Nowhere-Thin.ttf")});
    // The same missing name is passed a second time, in a separate call, so the single expected
    // message shows that reports are remembered between calls.
    registerFonts({QStringLiteral("Nowhere-Thin.ttf")});
    // The old handler is put back before the checks, since a failing ASSERT returns at once and
    // would leave the capturing one installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.first().contains(QLatin1String("Nowhere-Thin.ttf")));
    EXPECT_FALSE(messages.first().contains(QLatin1String("Inter-Regular")));
    EXPECT_EQ(expectedFontFiles().size(), 7);
}

TEST(Icons, EveryIconAndTheLogoIsInTheResources) {
    for (VLIcon icon : allIcons()) {
        const QString name = QString::fromUtf8(rawValue(icon).data());
        // EXPECT lets the loop go on after a failure, so one run names every icon that is absent.
        EXPECT_TRUE(QFile::exists(VLIconItem::resourcePath(name))) << name.toStdString();
    }
    EXPECT_TRUE(QFile::exists(":/qt-project.org/imports/Velmora/Design/icons/VelmoraVPNLogo.svg"));
}

// "lock" and "security-lock" are both accepted as names, and the second is also the asset name.
// "Lock" is not valid, so names are case-sensitive.
TEST(Icons, IconViewTintsTheDrawingAndKeepsItsSquare) {
    // Three 22-pixel icons need 66 pixels, more than the 60 of the window, but the first one lies
    // wholly inside it and is the only one whose pixels are examined.
    Stage stage(60, 40);
    auto* root = stage.load(R"(
        Row {
            VLIconView { objectName: "a"; icon: "lock"; size: 22; color: "#ff0000" }
            VLIconView { objectName: "b"; icon: "security-lock"; size: 22 }
            VLIconView { objectName: "c"; icon: "Lock"; size: 22 }
        })");
    ASSERT_TRUE(root);
    auto* a = find(root, "a");
    EXPECT_EQ(a->width(), 22);
    EXPECT_EQ(a->height(), 22);
    EXPECT_TRUE(a->property("valid").toBool());
    EXPECT_EQ(find(root, "b")->property("assetName").toString(), "security-lock");
    EXPECT_FALSE(find(root, "c")->property("valid").toBool());
    const QImage image = stage.grab();
    int red = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits are loose because smoothed edges blend red with the background. That
            // background, (46, 52, 64), is far below the red limit and is never counted.
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
        }
    // More than 20 of the 484 pixels is enough to prove the tint without fixing the exact drawing.
    EXPECT_GT(red, 20);
}

// The typed properties of a QtObject carry the singletons' values over to C++, where property()
// can read them.
TEST(Tokens, SingletonsCarryThePaletteScaleAndSizes) {
    auto item = create(R"(
        QtObject {
            property color base: VLColor.bgBase
            property color subtle: VLColor.borderSubtle
            property color inbound: VLColor.inboundColor
            property real s5: VLSpace.s5
            property real orb: VLSize.orbPopover
            property real monoLabel: VLTextStyle.monoLabel.tracking
            property real body: VLTextStyle.body.lineSpacing
            property string secondAccent: VLDesign.accents[1].displayName
            property int styleCount: VLDesign.styles.length
        })");
    ASSERT_TRUE(item);
    EXPECT_TRUE(sameColour(item->property("base").value<QColor>(), QColor(46, 52, 64)));
    // alpha() gives 8 bits: 0.08 * 255 is 20.4, which rounds to 20.
    EXPECT_EQ(item->property("subtle").value<QColor>().alpha(), qRound(0.08 * 255));
    EXPECT_TRUE(sameColour(item->property("inbound").value<QColor>(), QColor("#B48EAD")));
    EXPECT_EQ(item->property("s5").toDouble(), 20);
    EXPECT_EQ(item->property("orb").toDouble(), 120);
    EXPECT_NEAR(item->property("monoLabel").toDouble(), 0.88, 1e-9);
    EXPECT_NEAR(item->property("body").toDouble(), 3.75, 1e-9);
    EXPECT_EQ(item->property("secondAccent").toString(), "Teal");
    EXPECT_EQ(item->property("styleCount").toInt(), 2);
}

// Expected results are worked out from fixed inputs, so neither the clock nor a live connection
// plays a part.
TEST(Tokens, FormattersReachQml) {
    auto item = create(R"(
        QtObject {
            property string count: VLDesign.formatCount(1234567)
            property string bytes: VLDesign.formatBytes(2500).value + " " + VLDesign.formatBytes(2500).unit
            property string rate: VLDesign.formatRate(125000).value + " " + VLDesign.formatRate(125000).unit
            property string duration: VLDesign.formatDuration(3725.9)
            property string ago: VLDesign.relativeTime(new Date(1000000000000), new Date(1000000012000))
            property string stateText: VLDesign.firewallStateText("paused")
            property string title: VLDesign.connectionState("connecting", VLTheme.current).title
        })");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->property("count").toString(), "1,234,567");
    // 2500 bytes are shown without decimals, whereas the rate below keeps one.
    EXPECT_EQ(item->property("bytes").toString(), "2 KB");
    // Rates go in as bytes and come out as bits: 125000 * 8 = 1000000 bits per second, or 1.0
    // Mb/s.
    EXPECT_EQ(item->property("rate").toString(), "1.0 Mb/s");
    // 3725.9 seconds are 3600 + 2 * 60 + 5.9; the fraction is dropped, not rounded up to 06.
    EXPECT_EQ(item->property("duration").toString(), "01:02:05");
    // The two dates are 12000 milliseconds apart, with the earlier one passed first.
    EXPECT_EQ(item->property("ago").toString(), "12s ago");
    EXPECT_EQ(item->property("stateText").toString(), "Rules paused");
    EXPECT_EQ(item->property("title").toString(), QString::fromUtf8("Connecting\u2026"));
}

// Stands in for the desktop's icon source and records what the cache asks of it. Grey marks the
// generic icon and blue one looked up for a file, so a single pixel tells which route was taken.
class FakeIcons : public IconSource {
  public:
    int existsCalls = 0;
    QStringList fileLookups;
    QStringList present;
    QIcon genericExecutableIcon() override { return icon(Qt::gray); }
    bool exists(const QString& path) override {
        ++existsCalls;
        return present.contains(path);
    }
    QIcon iconForFile(const QString& path) override {
        fileLookups << path;
        return icon(Qt::blue);
    }

  private:
    // Each call builds a new QIcon with its own cacheKey(). Two equal keys therefore prove that
    // the cache returned a stored icon and did not ask the source again.
    static QIcon icon(Qt::GlobalColor colour) {
        QPixmap pixmap(8, 8);
        pixmap.fill(colour);
        return QIcon(pixmap);
    }
};

TEST(IconCacheTest, KeysLookupsAndFallbacks) {
    auto owned = std::make_unique<FakeIcons>();
    // Taken before the move below: moving the unique_ptr leaves the object where it is, so the
    // reference stays usable while the cache owns it.
    FakeIcons& fake = *owned;
    fake.present = {"/opt/Editor", "/usr/bin/curl"};
    IconCache cache(std::move(owned));

    // The kernel and unknown programs never reach the file system.
    const QIcon kernel = cache.icon("/System/Library/Kernels/kernel");
    const QIcon unknown = cache.icon("Unknown");
    EXPECT_EQ(fake.existsCalls, 0);
    EXPECT_EQ(kernel.pixmap(8).toImage().pixelColor(1, 1), QColor(Qt::gray));
    EXPECT_EQ(unknown.pixmap(8).toImage().pixelColor(1, 1), QColor(Qt::gray));

    // Executables of one bundle share the bundle's icon.
    const QIcon first = cache.icon("/opt/Editor/bin/editor", "/opt/Editor");
    const QIcon second = cache.icon("/opt/Editor/bin/helper", "/opt/Editor");
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    // One entry for two requests: the bundle path was looked up instead of either executable, and
    // only the first time.
    EXPECT_EQ(fake.fileLookups, QStringList{"/opt/Editor"});

    // A path that is not on disk gets the generic icon, and the answer is kept.
    const QIcon missing = cache.icon("/usr/bin/gone");
    EXPECT_EQ(missing.pixmap(8).toImage().pixelColor(1, 1), QColor(Qt::gray));
    // The count is noted after the first miss; asking again must not raise it, which shows that
    // failed lookups are stored too.
    const int calls = fake.existsCalls;
    EXPECT_EQ(cache.icon("/usr/bin/gone").cacheKey(), missing.cacheKey());
    EXPECT_EQ(fake.existsCalls, calls);

    EXPECT_EQ(cache.icon("/usr/bin/curl").pixmap(8).toImage().pixelColor(1, 1), QColor(Qt::blue));
    // "Unknown" with a bundle path is kept under the bundle path.
    cache.icon("Unknown", "/opt/Other");
    // The six entries are the kernel path, "Unknown", "/opt/Editor", "/usr/bin/gone",
    // "/usr/bin/curl" and "/opt/Other". The two editor executables share one entry, and the
    // repeated request for the missing path adds none.
    EXPECT_EQ(cache.size(), 6);
}

// Uses the real source, whose icons depend on the machine, so only their being non-null is
// checked. "Unknown" takes the generic route through the shared cache.
TEST(IconCacheTest, TheDesktopSourceAlwaysHasAGenericIcon) {
    auto source = makeDesktopIconSource();
    EXPECT_FALSE(source->genericExecutableIcon().isNull());
    EXPECT_FALSE(IconCache::shared().icon("Unknown").isNull());
}

}  // namespace
}  // namespace velmora::test
