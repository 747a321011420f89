// The protection screens in the screenshot run: DNS filtering, networks and VPN in both styles
// over the busy day, their empty states, the profile editors, and the strict kill-switch
// confirmation.
#include <gtest/gtest.h>

#include <QMetaObject>
#include <QQuickItem>
#include <QTest>

#include "screens/ScreenFixture.hpp"

namespace velmora::testing {
namespace {

const QStringList kProtectionStyles{QStringLiteral("glass"), QStringLiteral("signal")};

// The screen's face (DNSScreenFace, NetworksScreenFace, VPNScreenFace) in the window.
QObject* face(QQuickWindow* window, const char* className) {
    for (QObject* object : window->findChildren<QObject*>()) {
        if (QString::fromLatin1(object->metaObject()->className()).endsWith(className))
            return object;
    }
    return nullptr;
}

// The window made tall enough to show the whole screen, drawn again.
QImage tall(ScreenFixture& screens, AppSection section, int height) {
    screens.showSection(section);
    QQuickWindow* window = screens.shell->mainWindow();
    window->resize(1200, height);
    // Three rounds of events, repaint request and wait give the layout time to follow the new
    // height before the grab.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        window->update();
        QTest::qWait(60);
    }
    return window->grabWindow();
}

// Fourteen blocked connections, newest first and five minutes apart: i = 0 is at kNow and i = 13
// is 3900 seconds, or 65 minutes, earlier. They take the ids 100 to 113.
HistoryResult recentBlocks() {
    HistoryResult result;
    for (int i = 0; i < 14; ++i) {
        HistoryEvent e;
        e.id = 100 + i;
        e.time = fixtures::kNow - 300.0 * i;
        e.appName = i % 2 ? "Thunderbird" : "Firefox";
        if (i % 3) e.remoteHost = "host" + std::to_string(i) + ".example.com";
        e.remoteAddress = "203.0.113." + std::to_string(i);
        // Events 0, 4, 8 and 12 come from Lockdown and the other ten from the kill switch, so the
        // list holds both stages.
        e.stage = i % 4 == 0 ? "lockdown" : "killSwitch";
        e.verdict = Verdict::blocked;
        result.events.push_back(e);
    }
    return result;
}

TEST(ProtectionCaptures, EachScreenInBothStyles) {
    ScreenFixture screens(busySnapshot());
    // The fixture's constructor installed an automatic answer from the snapshot. Without it the
    // queries wait in link.queries until the loop further down replies to them.
    screens.harness.link.answerQuery = nullptr;  // the recent blocks are answered below
    for (const QString& style : kProtectionStyles) {
        screens.setStyle(style);
        QQuickWindow* window = screens.shell->mainWindow();

        saveAndCheck(tall(screens, AppSection::dns, 1500), window, style + "-dns-full");
        QStringList texts = visibleTexts(window);
        EXPECT_TRUE(texts.contains("On for the Home profile")) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains("192.168.1.1 \u00B7 VelmoraVPN"));
        // The blocked look-ups of the day, set to 6120 by addProtectionState.
        EXPECT_TRUE(texts.contains("6,120"));
        EXPECT_TRUE(texts.contains("ads.tracker-network.com"));
        EXPECT_TRUE(texts.contains("What DNS filtering can't see"));
        // The sentence around the number isn't spelled out here, so the texts are filtered by a
        // fragment. Exactly one may contain it. The number is the entry count of the ads_trackers
        // list alone, without the 96,412 of the second list.
        EXPECT_TRUE(texts.filter(" 184,233 domains.").size() == 1);

        saveAndCheck(tall(screens, AppSection::networks, 1500), window, style + "-networks-full");
        texts = visibleTexts(window);
        EXPECT_TRUE(texts.contains("Home profile"));
        EXPECT_TRUE(texts.contains("CURRENT"));
        EXPECT_TRUE(texts.contains("Caf\u00E9 Nordlicht"));
        EXPECT_TRUE(texts.contains("Incoming connections"));
        EXPECT_TRUE(texts.contains("Main setting"));

        saveAndCheck(tall(screens, AppSection::vpn, 1500), window, style + "-vpn-full");
        // Each waiting query gets the same fourteen blocks, whatever it asked for. The loop runs
        // until none is left, so the VPN screen's query is answered wherever it stands in the
        // queue.
        while (!screens.harness.link.queries.empty())
            screens.harness.link.replyQuery(recentBlocks());
        screens.harness.run();
        // Shown again after the replies, as the capture above was taken before them. This also
        // takes the window back to its normal height.
        QImage image = screens.showSection(AppSection::vpn);
        saveAndCheck(image, window, style + "-vpn-blocks");
        texts = visibleTexts(window);
        EXPECT_TRUE(texts.contains("Connected"));
        EXPECT_TRUE(texts.contains("Armed") || texts.contains("Off"));
        EXPECT_TRUE(texts.contains("\u00B7 The default route goes through wg0."));
        EXPECT_TRUE(texts.contains("Active"));
        EXPECT_TRUE(texts.contains("See all in History"));
        EXPECT_TRUE(texts.contains("Firefox \u2192 203.0.113.0"));
        window->resize(1200, 760);
    }
}

TEST(ProtectionCaptures, TheStrictConfirmationAndTheEmptyScreens) {
    ScreenFixture screens(emptySnapshot());
    screens.setStyle(QStringLiteral("glass"));
    QQuickWindow* window = screens.shell->mainWindow();

    screens.showSection(AppSection::vpn);
    QObject* vpn = face(window, "VPNScreenFace");
    ASSERT_TRUE(vpn);
    // Called by name through the meta-object, because face() returns a plain QObject and this test
    // doesn't include the class's header.
    QMetaObject::invokeMethod(vpn, "pickMode", Q_ARG(QString, QStringLiteral("strict")));
    QImage image = screens.showSection(AppSection::vpn);
    saveAndCheck(image, window, QStringLiteral("glass-vpn-strict-confirmation"));
    QStringList texts = visibleTexts(window);
    EXPECT_TRUE(texts.contains("Use the strict kill switch?"));
    EXPECT_TRUE(texts.contains("Use Strict"));
    // The fixture's automatic answer is still in place in this test. With no connections in the
    // snapshot it returns an empty list, which leads to this text.
    EXPECT_TRUE(
        texts.contains("Nothing blocked by the kill switch or Lockdown in the last 24 hours."));
    EXPECT_TRUE(texts.contains("Not installed"));
    QMetaObject::invokeMethod(vpn, "closeStrictConfirmation");

    saveAndCheck(tall(screens, AppSection::dns, 1300), window, QStringLiteral("glass-dns-empty"));
    texts = visibleTexts(window);
    EXPECT_TRUE(texts.contains("Off"));
    EXPECT_TRUE(texts.contains("Nothing added yet. You can also add from the activity list."));
    EXPECT_TRUE(texts.contains("Turn on DNS filtering to see lookups."));

    saveAndCheck(tall(screens, AppSection::networks, 1300), window,
                 QStringLiteral("glass-networks-empty"));
    texts = visibleTexts(window);
    EXPECT_TRUE(texts.contains("Networks appear here once this computer joins them."));

    // The style changes on the same fixture and window, so the signal capture shows the same empty
    // data as the glass one.
    screens.setStyle(QStringLiteral("signal"));
    saveAndCheck(tall(screens, AppSection::networks, 1300), window,
                 QStringLiteral("signal-networks-empty"));
}

}  // namespace
}  // namespace velmora::testing
