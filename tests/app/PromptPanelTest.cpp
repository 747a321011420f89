// The prompt panel rendered offscreen: made once as a floating window at the top right of the
// available screen, its texts from the core, and its buttons answering through the center.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include "app/core/InMemoryPreferenceStore.hpp"
#include "app/core/PromptCenter.hpp"
#include "app/core/quick/PromptPanelController.hpp"
#include "support/FakeFilterLink.hpp"

namespace velmora {
namespace {

using testing::FakeFilterLink;

// Searches the whole object tree below root by objectName. It returns null when nothing matches,
// and several callers use the result at once, so renaming an item in the QML crashes those tests
// instead of failing them.
QQuickItem* find(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

// Builds a request that expires 42.5 seconds after now. The half second makes the countdown's
// rounding visible, and the random id keeps two requests for the same program apart.
PromptRequest request(std::string app, Date now) {
    PromptRequest r;
    r.id = UUID::random();
    r.identity.key = app;
    r.identity.displayName = app;
    r.identity.path = "/usr/bin/" + app;
    r.remoteHost = "example.com";
    r.remoteAddress = "93.184.216.34";
    r.remotePort = 443;
    r.scope = NetScope::internet;
    r.deadline = now + 42.5;
    r.fallback = RuleAction::block;
    return r;
}

// Member order matters here: the controller takes the engine and the clock, and the center takes
// the link and the controller, so each must be declared after what it is given. Destruction runs
// the other way round.
class PromptPanelTest : public ::testing::Test {
  protected:
    // The controller and the center need each other. The constructor can only join them one way,
    // so the controller learns of its center here, once both exist.
    void SetUp() override {
        engine.addImportPath(QStringLiteral("qrc:/"));
        link.connect();
        controller.setCenter(&center);
    }
    // Null when there is no window or it is not a QQuickWindow, which is why the tests assert on
    // it before going further.
    QQuickWindow* window() { return qobject_cast<QQuickWindow*>(controller.window()); }
    std::string text(const char* name) {
        return find(window(), name)->property("text").toString().toStdString();
    }
    // Clicks the middle of the item in window coordinates, so the event takes the same way through
    // the scene as a user's click. The ASSERT leaves only this helper, not the calling test.
    void click(const char* name) {
        QQuickItem* item = find(window(), name);
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }

    QQmlEngine engine;
    ManualClock clock;
    FakeFilterLink link;
    PromptPanelController controller{engine, clock};
    PromptCenter center{link, controller};
};

TEST_F(PromptPanelTest, TheCardShowsTheFirstRequestInAFloatingWindow) {
    auto first = request("firefox", Date{clock.now()});
    center.show(first);
    QQuickWindow* panel = window();
    ASSERT_TRUE(panel) << "the panel window was not made";
    EXPECT_TRUE(panel->isVisible());
    const Qt::WindowFlags flags = panel->flags();
    for (Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                Qt::WindowDoesNotAcceptFocus}) {
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    }
    const QRect available = panel->screen()->availableGeometry();
    // QRect::right() is the last pixel inside, left + width - 1, hence the + 1. On an area 800
    // wide starting at 0 it is 799, so the panel must end at 780, 20 short of the edge.
    EXPECT_EQ(panel->x() + panel->width(), available.right() + 1 - 20);
    EXPECT_EQ(panel->y(), available.top() + 16);
    EXPECT_EQ(panel->width(), 440);
    EXPECT_GT(panel->height(), 200);

    EXPECT_EQ(text("headline"), "firefox wants to connect to example.com");
    // 42.5 seconds remain and the text says 42: the fraction is dropped, not rounded up.
    EXPECT_EQ(text("countdown"), "Block in 42s if you don't answer");
    EXPECT_FALSE(find(panel, "changedBanner")->isVisible());
    const QVariantList rows = find(panel, "details")->property("rows").toList();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].toMap().value("value").toString(), "93.184.216.34:443");

    // Time stands still until the manual clock is advanced, and the text is checked after a tick.
    // 40.5 seconds are left, shown as 40.
    clock.advance(2);
    controller.tick();
    EXPECT_EQ(text("countdown"), "Block in 40s if you don't answer");
    auto second = request("curl", Date{clock.now()});
    second.identityChanged = true;
    center.show(second);
    // The countdown still belongs to the first request. The second one has its full 42.5 seconds
    // and would read 42s.
    EXPECT_EQ(text("countdown"), "40s · 1 more waiting");
    EXPECT_EQ(text("headline"), "firefox wants to connect to example.com");

    panel->setPosition(10, 300);  // dragged by the user: showing again does not move it
    center.show(second);
    EXPECT_EQ(panel->position(), QPoint(10, 300));

    // Removing the front request brings up the waiting one, whose identityChanged flag now turns
    // on the banner that stayed hidden for the first.
    center.dismiss(first.id);
    EXPECT_EQ(text("headline"), "curl wants to connect to example.com");
    EXPECT_TRUE(find(panel, "changedBanner")->isVisible());
    EXPECT_EQ(controller.window(), panel) << "the same panel, made once";

    InMemoryPreferenceStore preferences;
    preferences.set("vl.style", std::string("signal"));
    controller.setPreferences(preferences);
    EXPECT_EQ(find(panel, "card")->property("radius").toDouble(), 14) << "the signal style";
    // The style changes in the store alone, without another setPreferences() call, and the open
    // panel has to follow.
    preferences.set("vl.style", std::string("glass"));
    EXPECT_EQ(find(panel, "card")->property("radius").toDouble(), 24);
}

TEST_F(PromptPanelTest, ButtonsAnswerWithTheChosenDurationAndScope) {
    auto first = request("firefox", Date{clock.now()});
    auto second = request("curl", Date{clock.now()});
    center.show(first);
    center.show(second);
    ASSERT_TRUE(window());
    EXPECT_FALSE(find(window(), "scope")->isEnabled()) << "off while Once is chosen";

    // Nothing was chosen beforehand, so this answer carries the defaults: once, and this
    // destination only.
    click("blockButton");
    ASSERT_EQ(link.answers.size(), 1u);
    EXPECT_EQ(link.answers[0].promptID, first.id);
    EXPECT_EQ(link.answers[0].action, RuleAction::block);
    EXPECT_EQ(link.answers[0].duration, PromptDuration::once);
    EXPECT_EQ(link.answers[0].scope, PromptScope::thisDestination);

    // The second request is in front now. Choosing a lasting duration enables the scope and moves
    // it to anyDestination without the test setting it.
    controller.setDuration("always");
    EXPECT_TRUE(find(window(), "scope")->isEnabled());
    EXPECT_EQ(controller.scope(), "anyDestination");
    click("allowButton");
    ASSERT_EQ(link.answers.size(), 2u);
    EXPECT_EQ(link.answers[1].promptID, second.id);
    EXPECT_EQ(link.answers[1].duration, PromptDuration::always);
    EXPECT_EQ(link.answers[1].scope, PromptScope::anyDestination);
    EXPECT_FALSE(window()->isVisible()) << "hidden when the queue is empty";

    auto third = request("wget", Date{clock.now()});
    center.show(third);
    EXPECT_EQ(controller.duration(), "once") << "a new request starts afresh";
    EXPECT_TRUE(window()->isVisible());
}

}  // namespace
}  // namespace velmora
