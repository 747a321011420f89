/*
 * Carries out a service request as a chain of asynchronous D-Bus calls. submit() wraps the request
 * and its callbacks in a shared Run, authorise() asks polkit, and proceed() starts either enable
 * then start, or stop then disable. Each reply handler starts the next step, and the lambdas keep
 * the Run alive until the chain ends. Unit jobs end by signal rather than by reply, so runJob()
 * and jobRemoved() share waiting_ and ended_ to match the two in whichever order they arrive.
 */
#include "app/core/quick/SystemdServiceActivation.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMap>
#include <optional>

namespace velmora {
namespace {

constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr const char* kSystemdPath = "/org/freedesktop/systemd1";
constexpr const char* kSystemdManager = "org.freedesktop.systemd1.Manager";
constexpr const char* kPolkit = "org.freedesktop.PolicyKit1";
constexpr const char* kPolkitPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* kPolkitAuthority = "org.freedesktop.PolicyKit1.Authority";
// systemd's own action for enabling and disabling unit files.
constexpr const char* kManageUnitFiles = "org.freedesktop.systemd1.manage-unit-files";
constexpr const char* kNoSuchUnit = "org.freedesktop.systemd1.NoSuchUnit";
constexpr unsigned kAllowUserInteraction = 1;
// A dialog waits for a person; the bus's 25-second default would cut it short.
constexpr int kInteractiveTimeoutMs = 10 * 60 * 1000;

using StringMap = QMap<QString, QString>;

// Builds polkit's subject, a struct of a kind string and a string-to-variant map, here naming the
// app's own bus connection. The nesting must be opened and closed in exactly this order, because
// the calls write the D-Bus signature as they go.
QDBusArgument ownBusNameSubject(const QString& uniqueName) {
    QDBusArgument subject;
    subject.beginStructure();
    subject << QStringLiteral("system-bus-name");
    subject.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
    subject.beginMapEntry();
    subject << QStringLiteral("name") << QDBusVariant(uniqueName);
    subject.endMapEntry();
    subject.endMap();
    subject.endStructure();
    return subject;
}

// The all-false default, which a reply without arguments also gives, counts as a refusal, so
// authorise() then leaves the decision to systemd.
struct Verdict {
    bool authorized = false;
    bool challenge = false;
    bool dismissed = false;
};

Verdict readVerdict(const QDBusMessage& reply) {
    Verdict verdict;
    if (reply.arguments().isEmpty()) return verdict;
    const auto result = reply.arguments().first().value<QDBusArgument>();
    StringMap details;
    result.beginStructure();
    // The reads have to follow the order of polkit's struct: two booleans, then the string map.
    result >> verdict.authorized >> verdict.challenge >> details;
    result.endStructure();
    verdict.dismissed = details.value(QStringLiteral("polkit.dismissed")) == QStringLiteral("true");
    return verdict;
}

}  // namespace

// One submitted request with its callbacks, shared by the handlers of its calls. A callback may be
// empty, so each is tested before use.
struct SystemdServiceActivation::Run {
    std::shared_ptr<const ServiceRequest> request;
    ServiceRequestEvents events;
};

SystemdServiceActivation::SystemdServiceActivation(QDBusConnection bus, QString unit,
                                                   QObject* parent)
    : QObject(parent), bus_(std::move(bus)), unit_(std::move(unit)) {
    // Needed before the details map can be sent to polkit or read from its reply.
    qDBusRegisterMetaType<StringMap>();
    // The slot's argument types are looked up by name.
    qRegisterMetaType<QDBusObjectPath>("QDBusObjectPath");
    bus_.connect(kSystemd, kSystemdPath, kSystemdManager, QStringLiteral("JobRemoved"), this,
                 SLOT(jobRemoved(uint, QDBusObjectPath, QString, QString)));
}

SystemdServiceActivation::~SystemdServiceActivation() = default;

void SystemdServiceActivation::submit(std::shared_ptr<const ServiceRequest> request,
                                      ServiceRequestEvents events) {
    authorise(std::make_shared<Run>(Run{std::move(request), std::move(events)}), false);
}

// Asks at most twice: first without interaction, so that needsUserApproval fires only when polkit
// reports a challenge, then with the dialog allowed. The second round can't start a third, because
// interactive is then true.
void SystemdServiceActivation::authorise(std::shared_ptr<Run> run, bool interactive) {
    auto call = QDBusMessage::createMethodCall(kPolkit, kPolkitPath, kPolkitAuthority,
                                               QStringLiteral("CheckAuthorization"));
    // The order is polkit's: subject, action, details, flags, cancellation id.
    call << QVariant::fromValue(ownBusNameSubject(bus_.baseService())) << QString(kManageUnitFiles)
         << QVariant::fromValue(StringMap{}) << (interactive ? kAllowUserInteraction : 0u)
         << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kInteractiveTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, run, interactive](QDBusPendingCallWatcher* watcher) {
                // The watcher is still emitting its signal here, so it may only be deleted once
                // control is back in the event loop.
                watcher->deleteLater();
                const QDBusMessage reply = watcher->reply();
                // Without an answer from polkit, systemd decides (and refuses in words).
                if (reply.type() != QDBusMessage::ReplyMessage) return proceed(run);
                const Verdict verdict = readVerdict(reply);
                if (verdict.authorized) return proceed(run);
                if (!interactive && verdict.challenge) {
                    if (run->events.needsUserApproval) run->events.needsUserApproval();
                    return authorise(run, true);
                }
                if (verdict.dismissed) {
                    // A dismissed dialog ends the chain; going on to systemd could bring up a
                    // second one.
                    if (run->events.failed) {
                        run->events.failed({ServiceRequestError::Domain::activation,
                                            kServiceRequestCancelled,
                                            "The authentication was dismissed."});
                    }
                    return;
                }
                proceed(run);  // refused: systemd's answer carries the reason
            });
}

void SystemdServiceActivation::proceed(std::shared_ptr<Run> run) {
    if (run->request->action == ServiceRequest::Action::activate) {
        enable(run);
    } else {
        // Deactivation stops first and removes the links only once the stop job is done. A unit
        // that isn't loaded counts as stopped, so it still gets disabled.
        runJob(
            run, "StopUnit", [this](std::shared_ptr<Run> run) { disable(run); }, true);
    }
}

void SystemdServiceActivation::enable(std::shared_ptr<Run> run) {
    // Persistent links, replacing older ones; then the start.
    callManager(run, "EnableUnitFiles", {QStringList{unit_}, false, true},
                [this](std::shared_ptr<Run> run) {
                    // Runs only after a successful enable reply; if enabling fails, callManager()
                    // reports it and no start is sent.
                    runJob(
                        run, "StartUnit", [](std::shared_ptr<Run> run) { finish(run); }, false);
                });
}

void SystemdServiceActivation::disable(std::shared_ptr<Run> run) {
    callManager(run, "DisableUnitFiles", {QStringList{unit_}, false}, &finish);
}

void SystemdServiceActivation::finish(std::shared_ptr<Run> run) {
    if (run->events.finished) run->events.finished(ServiceRequestResult::completed);
}

// For methods whose reply already marks the end of the work, unlike the job calls in runJob(). An
// error reply goes to fail() and next never runs.
void SystemdServiceActivation::callManager(std::shared_ptr<Run> run, const char* method,
                                           const QVariantList& arguments,
                                           std::function<void(std::shared_ptr<Run>)> next) {
    auto call = QDBusMessage::createMethodCall(kSystemd, kSystemdPath, kSystemdManager,
                                               QString::fromLatin1(method));
    call.setArguments(arguments);
    // Lets systemd have the user asked during the call, which is why the long timeout applies here
    // too.
    call.setInteractiveAuthorizationAllowed(true);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kInteractiveTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, run, next](QDBusPendingCallWatcher* watcher) {
                watcher->deleteLater();
                if (watcher->isError()) return fail(run, watcher->error().message());
                next(run);
            });
}

// The reply to StartUnit or StopUnit carries only the job's object path; the outcome follows in
// JobRemoved. That signal can be handled before the reply, so its result is parked in ended_ while
// jobCallsInFlight_ is above zero.
void SystemdServiceActivation::runJob(std::shared_ptr<Run> run, const char* method,
                                      std::function<void(std::shared_ptr<Run>)> next,
                                      bool tolerateNoSuchUnit) {
    // Job signals reach only subscribers; subscribing twice is harmless.
    bus_.asyncCall(QDBusMessage::createMethodCall(kSystemd, kSystemdPath, kSystemdManager,
                                                  QStringLiteral("Subscribe")));
    auto call = QDBusMessage::createMethodCall(kSystemd, kSystemdPath, kSystemdManager,
                                               QString::fromLatin1(method));
    call << unit_ << QStringLiteral("replace");
    call.setInteractiveAuthorizationAllowed(true);
    // Raised before the call and lowered on every reply, errors included; a missed decrement would
    // keep ended_ from being cleared.
    ++jobCallsInFlight_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kInteractiveTimeoutMs), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this,
        [this, run, next, tolerateNoSuchUnit](QDBusPendingCallWatcher* watcher) {
            watcher->deleteLater();
            --jobCallsInFlight_;
            QDBusPendingReply<QDBusObjectPath> reply = *watcher;
            if (reply.isError()) {
                // With no reply outstanding, nobody can claim a parked result any more.
                if (jobCallsInFlight_ == 0) ended_.clear();
                // Stopping a unit that is not loaded: nothing runs, go on.
                if (tolerateNoSuchUnit && reply.error().name() == kNoSuchUnit) return next(run);
                return fail(run, reply.error().message());
            }
            auto done = [this, run, next](const QString& result) {
                if (result == QStringLiteral("done")) return next(run);
                fail(run,
                     QStringLiteral("The firewall service's job ended with \"%1\".").arg(result));
            };
            const QString job = reply.value().path();
            // If JobRemoved for job 7 came first with "done", ended_ holds that result and the
            // chain goes on at once. Otherwise job 7 is entered in waiting_ and jobRemoved()
            // continues it.
            auto ended = ended_.find(job);
            std::optional<QString> result;
            // Copied before the clear below, which would leave the iterator dangling.
            if (ended != ended_.end()) result = ended->second;
            if (jobCallsInFlight_ == 0) ended_.clear();
            if (result) return done(*result);
            waiting_[job] = done;
        });
}

void SystemdServiceActivation::jobRemoved(uint, const QDBusObjectPath& job, const QString& unit,
                                          const QString& result) {
    // The signal arrives for jobs of every unit the manager runs.
    if (unit != unit_) return;
    auto waiting = waiting_.find(job.path());
    if (waiting == waiting_.end()) {
        // Its start's reply may still be on its way; other jobs of the unit are not ours.
        if (jobCallsInFlight_ > 0) ended_[job.path()] = result;
        return;
    }
    // The entry is taken out before the call, so a job is reported at most once and anything done
    // sets off finds waiting_ up to date.
    auto done = std::move(waiting->second);
    waiting_.erase(waiting);
    done(result);
}

// Code 1 covers every failure except the dismissed dialog, which authorise() reports with its own
// code; the message tells the rest apart.
void SystemdServiceActivation::fail(const std::shared_ptr<Run>& run, const QString& message) {
    if (run->events.failed) {
        run->events.failed({ServiceRequestError::Domain::activation, 1, message.toStdString()});
    }
}

}  // namespace velmora
