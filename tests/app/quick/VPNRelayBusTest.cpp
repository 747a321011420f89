// The VPN client's announcements over a private session bus: a signal from the client's own
// bus name is relayed as a hint and changes nothing locally; the same signal from any other
// sender is ignored.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QDeadlineTimer>
#include <QTest>

#include "app/core/quick/DBusVPNStateSource.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// A dbus-daemon of the test's own, ended with the test.
class PrivateBus {
  public:
    PrivateBus() {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) return;
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!daemon_.waitForStarted(5000)) return;
        for (int i = 0; i < 50 && !daemon_.canReadLine(); ++i) daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool ok() const { return !address_.isEmpty(); }
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

  private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

void announce(QDBusConnection& bus, const QVariant& argument) {
    QDBusMessage signal = QDBusMessage::createSignal(kVPNStatePath, kVPNStateInterface,
                                                     kVPNStateSignal);
    if (argument.isValid()) signal << argument;
    ASSERT_TRUE(bus.send(signal));
}

// Runs the event loop until `done` holds or five seconds have passed.
template <class F>
bool waitFor(F done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) QTest::qWait(10);
    return done();
}

std::size_t vpnHints(const testing::FakeFilterLink& link) {
    std::size_t n = 0;
    for (const auto& call : link.commands) {
        n += std::holds_alternative<FilterCommand::VPNHint>(call.command.value) ? 1 : 0;
    }
    return n;
}

TEST(VPNRelayBus, OnlyTheClientsOwnNameIsHeard) {
    PrivateBus bus;
    if (!bus.ok()) GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection listener = bus.connect("listener");
    QDBusConnection client = bus.connect("client");
    QDBusConnection impostor = bus.connect("impostor");
    ASSERT_TRUE(listener.isConnected() && client.isConnected() && impostor.isConnected());
    ASSERT_TRUE(client.registerService("net.velmoravpn.client"));

    DBusVPNStateSource source(listener);
    testing::ModelHarness h;
    h.model->observe([](ModelField) {});
    // The harness's model listens to its in-memory source; this one feeds it from the bus.
    source.start([&](const std::string& text) { h.model->handleVPNState(text); });
    // The source's match rule goes to the daemon without a wait for its answer; a call the
    // daemon answers after it makes sure no signal below is sent before the rule is in place.
    ASSERT_TRUE(listener.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));
    h.connectWith(fx::snapshot());
    while (!h.link.commands.empty()) h.link.replyCommand(h.ok());
    h.run();
    const AppState before = h.state();
    h.recorded.fields.clear();

    announce(impostor, QString("connected|wireguard|Impostor"));
    announce(client, QVariant(42));  // not a text: nothing to relay
    announce(client, QString("connected|wireguard|Zurich"));
    ASSERT_TRUE(waitFor([&] { return vpnHints(h.link) > 0; }));
    QTest::qWait(200);  // time for a stray signal to arrive
    ASSERT_EQ(vpnHints(h.link), 1u);
    const auto& hint = std::get<FilterCommand::VPNHint>(h.link.commands.back().command.value);
    EXPECT_EQ(hint.state, "connected");
    EXPECT_EQ(hint.server, "Zurich");

    h.link.replyCommand(h.ok());
    h.run();
    EXPECT_TRUE(h.recorded.fields.empty());  // evidence for the service only
    EXPECT_EQ(h.state().vpn, before.vpn);

    client.unregisterService("net.velmoravpn.client");
    announce(client, QString("disconnected"));  // no longer the owner: ignored
    // The owner is asked at each signal: the second id counts as the client's too.
    ASSERT_TRUE(impostor.registerService("com.velmoravpn.app"));
    announce(impostor, QString("connecting"));
    ASSERT_TRUE(waitFor([&] { return vpnHints(h.link) > 0; }));
    QTest::qWait(200);
    ASSERT_EQ(vpnHints(h.link), 1u);
    EXPECT_EQ(std::get<FilterCommand::VPNHint>(h.link.commands.back().command.value).state,
              "connecting");
}

}  // namespace
}  // namespace velmora
