#include "screens/ScreenFixture.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <QSet>
#include <QTest>

#include "app/core/PreferenceKeys.hpp"

namespace velmora::testing {

namespace {

void settle(QQuickWindow* window) {
    // Two frames: bindings that follow the model settle in the first.
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::processEvents();
        window->update();
        QTest::qWait(60);
    }
}

void collectTexts(QQuickItem* item, QStringList& out) {
    if (!item->isVisible() || item->opacity() == 0) return;
    QVariant text = item->property("text");
    const bool showsText = item->inherits("QQuickText") || item->inherits("QQuickTextEdit") ||
                           item->inherits("QQuickTextInput");
    if (showsText && !text.toString().isEmpty()) out << text.toString();
    for (QQuickItem* child : item->childItems()) collectTexts(child, out);
}

}  // namespace

ScreenFixture::ScreenFixture(const FilterSnapshot& snapshot) {
    harness.connectWith(snapshot);
    quick = std::make_unique<QuickAppModel>(*harness.model);
    QuickAppModel::setShared(quick.get());
    ShellServices services;
    services.model = harness.model.get();
    services.extensions = &harness.extensions;
    services.preferences = &harness.preferences;
    shell = std::make_unique<Shell>(services);
    if (!shell->load()) {
        ADD_FAILURE() << "the shell's windows could not be made";
        std::abort();
    }
}

ScreenFixture::~ScreenFixture() {
    shell.reset();
    QuickAppModel::setShared(nullptr);
}

void ScreenFixture::setStyle(const QString& style) {
    harness.preferences.set(prefkeys::style, style.toStdString());
}

QImage ScreenFixture::showSection(AppSection section) {
    harness.model->setSection(section);
    QQuickWindow* window = shell->mainWindow();
    window->resize(1200, 760);
    shell->showMainWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    settle(window);
    return window->grabWindow();
}

QImage ScreenFixture::showPopover() {
    QQuickWindow* popover = shell->popover();
    popover->setProperty("hideOnDeactivate", false);
    shell->showPopover();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(popover));
    settle(popover);
    return popover->grabWindow();
}

QStringList visibleTexts(QQuickWindow* window) {
    QStringList out;
    collectTexts(window->contentItem(), out);
    return out;
}

QString screensDirectory() {
    QString dir = qEnvironmentVariable("VELMORA_SCREENS_DIR");
    if (dir.isEmpty()) dir = QDir::currentPath() + QStringLiteral("/screens");
    QDir().mkpath(dir);
    return dir;
}

void saveAndCheck(const QImage& image, QQuickWindow* window, const QString& name) {
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    const qreal ratio = window->devicePixelRatio();
    EXPECT_EQ(image.width(), qRound(window->width() * ratio)) << name.toStdString();
    EXPECT_EQ(image.height(), qRound(window->height() * ratio)) << name.toStdString();
    // A drawn window has many colours; a blank or failed one has one or two.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 64; y += 7)
        for (int x = 0; x < image.width() && colours.size() < 64; x += 7)
            colours.insert(image.pixel(x, y));
    EXPECT_GE(colours.size(), 16) << name.toStdString() << " looks blank";
    const QString path = screensDirectory() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

FilterSnapshot busySnapshot() {
    FilterSnapshot s = fixtures::snapshot({.apps = 400, .connections = 3000, .dnsEvents = 300});
    // Apps to review, one of them changed since its rules were made.
    for (std::size_t i = 0; i < 6; ++i) s.apps[i].needsReview = true;
    s.apps[1].identityChanged = true;
    s.apps[0].identity.displayName = "Firefox";
    s.apps[1].identity.displayName = "Thunderbird";
    s.apps[2].identity.displayName = "Spotify";
    s.counters.blockedToday = 1284;
    s.vpn.state = VPNLinkState::connected;
    s.dns.filtering = true;
    return s;
}

FilterSnapshot emptySnapshot() {
    return fixtures::snapshot({.apps = 0, .connections = 0, .dnsEvents = 0});
}

}  // namespace velmora::testing
