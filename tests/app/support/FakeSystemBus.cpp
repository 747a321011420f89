/*
 * Starts a dbus-daemon as a child process, hands out connections to it, and answers polkit and
 * systemd calls there from one virtual object. A message for either interface is logged in calls
 * and then answered from the fields a test has set. Replies, errors and the JobRemoved signal
 * leave over the connection that brought the message. waitFor lets a test run the event loop until
 * an answer has come through.
 */
#include "FakeSystemBus.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMap>

#ifndef VELMORA_DBUS_DAEMON
#define VELMORA_DBUS_DAEMON ""
#endif

namespace velmora::testing {
namespace {

using StringMap = QMap<QString, QString>;

// The bus name in a polkit subject of kind "system-bus-name".
QString subjectName(const QDBusArgument& subject) {
    QString kind;
    QVariantMap details;
    subject.beginStructure();
    subject >> kind >> details;
    subject.endStructure();
    // Joins kind and name, so the client :1.7 gives "system-bus-name::1.7".
    return kind + QLatin1Char(':') + details.value(QStringLiteral("name")).toString();
}

// Builds the structure polkit returns from CheckAuthorization. A closed dialog shows only in the
// polkit.dismissed entry, as both booleans are then false.
QDBusArgument verdict(bool authorized, bool challenge, bool dismissed) {
    StringMap details;
    if (dismissed) details.insert(QStringLiteral("polkit.dismissed"), QStringLiteral("true"));
    QDBusArgument result;
    result.beginStructure();
    result << authorized << challenge << details;
    result.endStructure();
    return result;
}

}  // namespace

bool waitFor(const std::function<bool()>& done, int seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Asks once more after the deadline, so a condition met in the last round of events still
    // counts.
    return done();
}

PrivateBus::PrivateBus() {
    if (QString(VELMORA_DBUS_DAEMON).isEmpty()) {
        failure = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    if (!directory_.isValid()) {
        failure = QStringLiteral("no temporary directory");
        return;
    }
    // With --nofork the daemon stays this object's own child, which the destructor can stop;
    // --print-address=1 sends the address to standard output for the loop below.
    daemon_.start(QStringLiteral(VELMORA_DBUS_DAEMON),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                   QStringLiteral("--address=unix:path=") + directory_.filePath("bus")});
    if (!daemon_.waitForStarted(5000)) {
        failure = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return;
    }
    QByteArray output;
    // The address may arrive in pieces, so output is gathered up to the newline. The deadline is
    // checked before each wait of up to 10 s, so the whole can take nearly 20 s.
    for (QElapsedTimer timer; !output.contains('\n');) {
        if (!timer.isValid()) timer.start();
        if (timer.elapsed() > 10000 || !daemon_.waitForReadyRead(10000)) break;
        output += daemon_.readAllStandardOutput();
    }
    address_ = QString::fromUtf8(output).trimmed();
    if (address_.isEmpty()) {
        failure = QStringLiteral("dbus-daemon gave no address: ") +
                  QString::fromUtf8(daemon_.readAllStandardError());
    }
}

PrivateBus::~PrivateBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        // The daemon gets 5 s to end by itself before it is killed; the last wait then collects a
        // killed process.
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect(const QString& name) {
    // Connection names are process-wide: each bus gets names of its own.
    names_.push_back(name + QLatin1Char('@') + address_);
    return QDBusConnection::connectToBus(address_, names_.back());
}

std::vector<QString> FakeSystemd::methods() const {
    std::vector<QString> names;
    for (const FakeCall& call : calls) names.push_back(call.method);
    return names;
}

bool FakeSystemd::serve(QDBusConnection connection) {
    qDBusRegisterMetaType<StringMap>();
    // The chain stops at the first failure, and what was registered before it stays. Both paths
    // lead to this one object, so handleMessage tells the services apart by interface.
    return connection.registerService(QStringLiteral("org.freedesktop.systemd1")) &&
           connection.registerService(QStringLiteral("org.freedesktop.PolicyKit1")) &&
           connection.registerVirtualObject(QStringLiteral("/org/freedesktop/systemd1"), this) &&
           connection.registerVirtualObject(QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
                                            this);
}

QString FakeSystemd::introspect(const QString&) const {
    return {};
}

bool FakeSystemd::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.interface() == QStringLiteral("org.freedesktop.PolicyKit1.Authority")) {
        answerPolkit(message, connection);
        return true;
    }
    if (message.interface() == QStringLiteral("org.freedesktop.systemd1.Manager")) {
        answerSystemd(message, connection);
        return true;
    }
    return false;
}

void FakeSystemd::answerPolkit(const QDBusMessage& message, const QDBusConnection& connection) {
    const auto args = message.arguments();
    // The fourth argument of CheckAuthorization holds the flags, and bit 0 allows user
    // interaction; a shorter argument list counts as not interactive.
    const bool interactive = args.size() > 3 && (args.at(3).toUInt() & 1u);
    const QString subject =
        args.isEmpty() ? QString() : subjectName(args.at(0).value<QDBusArgument>());
    const QString action = args.size() > 1 ? args.at(1).toString() : QString();
    calls.push_back({message.member(), interactive, subject + QLatin1Char(' ') + action});
    QDBusArgument result;
    // With the default fields, a call without interaction gets "not authorised, challenge" and an
    // interactive one gets "authorised". A dismissal outweighs userAllows.
    if (authorizedAtOnce) {
        result = verdict(true, false, false);
    } else if (!interactive) {
        result = verdict(false, needsChallenge, false);
    } else {
        result = verdict(userAllows && !userDismisses, false, userDismisses);
    }
    connection.send(message.createReply(QVariantList{QVariant::fromValue(result)}));
}

void FakeSystemd::answerSystemd(const QDBusMessage& message, const QDBusConnection& connection) {
    const auto args = message.arguments();
    const QString member = message.member();
    QString unit;
    if (!args.isEmpty()) {
        // A list of unit files is logged as one string, for example "a.service,b.service".
        unit = args.at(0).metaType() == QMetaType::fromType<QStringList>()
                   ? args.at(0).toStringList().join(',')
                   : args.at(0).toString();
    }
    calls.push_back({member, message.isInteractiveAuthorizationAllowed(), unit});
    auto refuse = [&](const DBusErrorReply& error) {
        connection.send(message.createErrorReply(error.name, error.message));
    };
    if (member == QStringLiteral("Subscribe")) {
        connection.send(message.createReply());
    } else if (member == QStringLiteral("EnableUnitFiles")) {
        if (enableError) return refuse(*enableError);
        connection.send(message.createReply(QVariantList{true}));
    } else if (member == QStringLiteral("DisableUnitFiles")) {
        connection.send(message.createReply());
    } else if (member == QStringLiteral("StartUnit") || member == QStringLiteral("StopUnit")) {
        // A refused stop returns before nextJob_ moves on, so it uses up no job number and sends
        // no JobRemoved.
        if (member == QStringLiteral("StopUnit") && stopError) return refuse(*stopError);
        const unsigned id = nextJob_++;
        const QDBusObjectPath job(QStringLiteral("/org/freedesktop/systemd1/job/%1").arg(id));
        auto removed = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/systemd1"),
            QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("JobRemoved"));
        removed << id << QVariant::fromValue(job) << unit << jobResult;
        const auto reply = message.createReply(QVariantList{QVariant::fromValue(job)});
        // Messages on one connection arrive in the order sent. With the signal first, the caller
        // hears of a job's end before the reply has told it the job's path.
        if (jobEndsBeforeReply) connection.send(removed);
        connection.send(reply);
        if (!jobEndsBeforeReply) connection.send(removed);
    } else {
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member));
    }
}

}  // namespace velmora::testing
