// The notifier's D-Bus notices against a fake notification server on a private session bus:
// what reaches the server, which signals count, and markup escaping.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QStringList>
#include <QVariantMap>

#include "app/core/InMemoryPreferenceStore.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "app/core/Notifier.hpp"
#include "app/core/quick/DBusNotificationCenter.hpp"
#include "support/PrivateSessionBus.hpp"

namespace velmora {

// The desktop's notification server as a test double: records each Notify call.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    // The replaced id, icon and timeout of a Notify call aren't kept, so a test that needs to
    // check one of them has to add a field here and fill it in Notify.
    struct Call {
        QString appName, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    std::vector<Call> calls;
    // Markup isn't offered by default, so bodies are expected as plain text unless a test adds
    // "body-markup" before its first notice.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    // Notify increments before returning, so the first notice gets id 42, and afterwards this
    // field holds the id handed out last.
    uint nextID = 41;

  public slots:
    // Qt derives the D-Bus signature from these parameter types, here susssasa{sv}i, so the
    // unnamed parameters must stay and keep their types for the app's call to match.
    uint Notify(const QString& appName, uint /*replacesID*/, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int /*timeout*/) {
        calls.push_back({appName, summary, body, actions, hints});
        return ++nextID;
    }
    QStringList GetCapabilities() { return capabilities; }
};

namespace {

// The fake server and the app share this thread, so neither makes progress unless events are
// processed here. A condition that can't come true turns this into a fixed delay of ms that still
// handles events.
bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asking once more counts a condition that came true during the last round of events, even if
    // the time had run out by then.
    return condition();
}

// Records what the notifier asks of the application, so that tests can see the effect of a signal
// without any windows or policy.
struct Host final : NotifierHost {
    void setAppPermission(const std::string& appKey, FlowDirection, RuleAction action) override {
        permissions.emplace_back(appKey, action);
    }
    void setSection(AppSection s) override { section = std::string(rawValue(s)); }
    void setSelectedApp(std::optional<std::string> key) override { selected = key; }
    void showMainWindow() override { ++shown; }
    std::vector<std::pair<std::string, RuleAction>> permissions;
    std::string section;
    std::optional<std::string> selected;
    int shown = 0;
};

class DBusNotifierTest : public ::testing::Test {
  protected:
    // The order matters: the server's object is exported before its name is claimed, and both come
    // before the center exists, so a call to the name finds the object. Without a bus address the
    // test is skipped before any pointer is set.
    void SetUp() override {
        if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus)";
        // Three connections give three separate senders on one bus, which is what lets a test send
        // the same signal from the server and from a stranger.
        serverBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "server"));
        appBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "app"));
        otherBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "other"));
        ASSERT_TRUE(serverBus->isConnected() && appBus->isConnected() && otherBus->isConnected());
        ASSERT_TRUE(serverBus->registerObject(DBusNotificationCenter::kPath, &server,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serverBus->registerService(DBusNotificationCenter::kService));
        center = std::make_unique<DBusNotificationCenter>(*appBus, "VelmoraVPN Firewall",
                                                          "velmoravpn-firewall");
        notifier = std::make_unique<Notifier>(*center, preferences, clock, host);
        notifier->start();
    }
    // The notifier was built on the center, so it goes first, and both go before the connections
    // close. Qt keeps connections by name for the whole process, so they're dropped here to let
    // the next test open fresh ones under the same names.
    void TearDown() override {
        notifier.reset();
        center.reset();
        for (const char* name : {"server", "app", "other"}) QDBusConnection::disconnectFromBus(name);
    }

    // The service name doubles as the interface name of the signal. The connection passed in
    // decides who the sender is.
    void signal(QDBusConnection& from, const char* name, QVariantList args) {
        QDBusMessage message = QDBusMessage::createSignal(DBusNotificationCenter::kPath,
                                                          DBusNotificationCenter::kService, name);
        message.setArguments(args);
        from.send(message);
    }
    NetworkProfile profile{"home", "Home"};
    AppProfile app() {
        AppProfile profile;
        profile.identity.key = "org.example.app";
        // Markup characters in the name show whether a summary is passed on unchanged.
        profile.identity.displayName = "Example <b>&</b>";
        return profile;
    }

    // Declared first and so destroyed last, after the connections and the objects that use it.
    testing::PrivateSessionBus bus;
    FakeNotificationServer server;
    std::unique_ptr<QDBusConnection> serverBus, appBus, otherBus;
    std::unique_ptr<DBusNotificationCenter> center;
    InMemoryPreferenceStore preferences;
    ManualClock clock;
    Host host;
    std::unique_ptr<Notifier> notifier;
};

TEST_F(DBusNotifierTest, ANoticeCarriesItsActionsAndHints) {
    notifier->notifyNewApp(app(), NewAppMode::block);
    // The call crosses the bus, so it has to be waited for. The assertion also guards the index
    // into calls below.
    ASSERT_TRUE(waitFor([&] { return server.calls.size() == 1; }));
    const auto& call = server.calls[0];
    EXPECT_EQ(call.appName, "VelmoraVPN Firewall");
    EXPECT_EQ(call.summary, "Example <b>&</b> was blocked");
    EXPECT_EQ(call.body, "New apps are blocked until you allow them.");
    // Keys and labels alternate: "default" is shown as "Open", "allow" as "Allow" and "review" as
    // "Review".
    EXPECT_EQ(call.actions, (QStringList{"default", "Open", "allow", "Allow", "review", "Review"}));
    EXPECT_EQ(call.hints.value("desktop-entry").toString(), "velmoravpn-firewall");
    EXPECT_EQ(call.hints.value("urgency").toInt(), 1);

    notifier->notifyNewNetwork(NetworkStatus{"fp", {}, false, {}, "Café <&>", {}, false},
                               &profile);
    ASSERT_TRUE(waitFor([&] { return server.calls.size() == 2; }));
    EXPECT_EQ(server.calls[1].body.toStdString(),
              "Café <&> isn't one you've chosen a profile for, so it's treated as Home. "
              "Change it in Networks.")
        << "no escaping for a server that shows bodies as plain text";
}

TEST_F(DBusNotifierTest, BodiesAreEscapedWhereTheServerDoesMarkup) {
    // The capability is added after start() has run, and the first notice must still take it into
    // account.
    server.capabilities << QStringLiteral("body-markup");
    preferences.set(prefkeys::notifyBlocked, true);
    ConnectionRecord record;
    record.verdict = Verdict::blocked;
    record.stage = "rule";
    record.appKey = "a";
    record.appName = "A";
    record.remoteHost = "<i>x</i>&y";
    record.reason = "R";
    notifier->notifyBlocked(record);
    ASSERT_TRUE(waitFor([&] { return server.calls.size() == 1; }));
    // The ampersand in the host becomes &amp; while those of &lt; and &gt; stay single, so
    // escaping must not be applied to its own output.
    EXPECT_EQ(server.calls[0].body, "to &lt;i&gt;x&lt;/i&gt;&amp;y. R");
}

TEST_F(DBusNotifierTest, OnlyTheServersOwnSignalsForOurNoticesAreActedOn) {
    notifier->notifyNewApp(app(), NewAppMode::block);
    ASSERT_TRUE(waitFor([&] { return server.calls.size() == 1; }));
    // Notify has just returned this value, so it's the id the app has to recognise.
    const uint id = server.nextID;
    QCoreApplication::processEvents();
    waitFor([] { return false; }, 200);  // the Notify reply, with the id, reaches the app

    // The first signal has the right id from the wrong sender, the second the right sender with id
    // 142 instead of 42. Either one being accepted would add a permission.
    signal(*otherBus, "ActionInvoked", {id, QStringLiteral("allow")});
    signal(*serverBus, "ActionInvoked", {id + 100, QStringLiteral("allow")});
    // A passing run uses up the full 500 ms, since it waits for something that must not happen.
    waitFor([&] { return !host.permissions.empty(); }, 500);
    EXPECT_TRUE(host.permissions.empty()) << "another sender, or an id we never posted";

    signal(*serverBus, "ActionInvoked", {id, QStringLiteral("allow")});
    ASSERT_TRUE(waitFor([&] { return host.permissions.size() == 1; }));
    EXPECT_EQ(host.permissions[0], std::make_pair(std::string("org.example.app"), RuleAction::allow));

    // Acting on a notice doesn't use it up: the same id still works after "allow", until the
    // server reports it closed.
    signal(*serverBus, "ActionInvoked", {id, QStringLiteral("default")});
    ASSERT_TRUE(waitFor([&] { return host.shown == 1; }));
    EXPECT_EQ(host.section, "apps");
    EXPECT_EQ(host.selected, "org.example.app");

    signal(*serverBus, "NotificationClosed", {id, uint(2)});
    // Gives the app time to handle the closing before the next action is sent.
    waitFor([] { return false; }, 200);
    signal(*serverBus, "ActionInvoked", {id, QStringLiteral("default")});
    waitFor([&] { return host.shown == 2; }, 500);
    EXPECT_EQ(host.shown, 1) << "a closed notice is forgotten";
}

TEST_F(DBusNotifierTest, ThrottledNoticesNeverReachTheServer) {
    notifier->notifyAppChanged(app());
    notifier->notifyAppChanged(app());
    // With an interval of 3600 seconds, the notices at 0, 0, 3599 and 3600 seconds come out as
    // sent, held back, held back and sent, which makes two.
    clock.advance(3599);
    notifier->notifyAppChanged(app());
    clock.advance(1);
    notifier->notifyAppChanged(app());
    // Waits for a third call that must not come, so a late extra notice would still be caught
    // within the second.
    waitFor([&] { return server.calls.size() >= 3; }, 1000);
    EXPECT_EQ(server.calls.size(), 2u);
}

}  // namespace
}  // namespace velmora

#include "DBusNotifierTest.moc"
