#pragma once
// A private D-Bus bus for tests: a dbus-daemon of the test's own, and on it fakes of systemd's
// manager and of polkit's authority that answer as a test scripts them and log each call.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

// Readable QStrings in GoogleTest's messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace velmora::testing {

// Runs the event loop until `done` holds or `seconds` pass; returns `done()`.
bool waitFor(const std::function<bool()>& done, int seconds = 10);

class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    // Empty when it runs; the reason otherwise.
    QString failure;
    // A new connection to the bus under `name` (each is a client of its own).
    QDBusConnection connect(const QString& name);

  private:
    QTemporaryDir directory_;
    QProcess daemon_;
    QString address_;
    std::vector<QString> names_;
};

struct FakeCall {
    QString method;
    bool interactive = false;  // the caller allowed interactive authorisation
    QString detail;            // the unit, or the polkit subject's bus name and action
};

struct DBusErrorReply {
    QString name;
    QString message;
};

class FakeSystemd final : public QDBusVirtualObject {
  public:
    // What the fake answers.
    bool authorizedAtOnce = false;  // polkit: authorised without asking
    bool needsChallenge = true;     // polkit: asks the user when allowed to
    bool userAllows = true;         // the user's answer in the dialog
    bool userDismisses = false;     // the user closes the dialog
    std::optional<DBusErrorReply> enableError;
    std::optional<DBusErrorReply> stopError;
    QString jobResult = QStringLiteral("done");
    bool jobEndsBeforeReply = false;  // JobRemoved is sent ahead of the start's reply

    std::vector<FakeCall> calls;
    std::vector<QString> methods() const;

    // Registers both services on `connection`; false when a name is taken.
    bool serve(QDBusConnection connection);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  private:
    void answerPolkit(const QDBusMessage& message, const QDBusConnection& connection);
    void answerSystemd(const QDBusMessage& message, const QDBusConnection& connection);
    unsigned nextJob_ = 1;
};

}  // namespace velmora::testing
