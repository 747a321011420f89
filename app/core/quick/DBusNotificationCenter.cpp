/*
 * Posts desktop notices with asynchronous D-Bus calls and routes the user's actions on them back
 * to one handler. A notice first goes through withCapabilities, which holds it until the server
 * has said whether it renders markup; notify then builds and sends the call. The id in the
 * server's reply becomes the key of the notice's userInfo in posted_, where later signals look it
 * up. Categories are read when a notice is sent and the handler when an action arrives, so both
 * need setting before then.
 */
#include "DBusNotificationCenter.hpp"

#include <QDBusConnectionInterface>
#include <algorithm>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

namespace velmora {
namespace {

constexpr const char* kInterface = "org.freedesktop.Notifications";
// Notices the server never reports closed are forgotten after this many newer ones.
constexpr std::size_t kRememberedNotices = 256;

}  // namespace

DBusNotificationCenter::DBusNotificationCenter(QDBusConnection bus, QString appName,
                                               QString desktopEntry, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), appName_(std::move(appName)),
      desktopEntry_(std::move(desktopEntry)) {
    // The slot signatures are matched as text at run time, so they must agree with the declared
    // slots. The trailing QDBusMessage is filled in by Qt and carries the sender that fromOwner
    // checks.
    bus_.connect(kService, kPath, kInterface, "ActionInvoked", this,
                 SLOT(actionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(kService, kPath, kInterface, "NotificationClosed", this,
                 SLOT(notificationClosed(uint, uint, QDBusMessage)));
    // Another notification server may do markup differently: ask again after a change.
    auto* watcher = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange,
                                            this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        if (!askingCapabilities_) bodyMarkup_.reset();
    });
}

void DBusNotificationCenter::setCategories(std::vector<NotificationCategory> categories) {
    categories_.clear();
    // The old table is replaced as a whole, and the last of two categories with the same
    // identifier wins. The identifier is still intact as the key, since the move happens only in
    // the assignment itself.
    for (auto& category : categories) categories_[category.identifier] = std::move(category);
}

void DBusNotificationCenter::setResponseHandler(
    std::function<void(const NotificationResponse&)> handler) {
    handler_ = std::move(handler);
}

void DBusNotificationCenter::requestAuthorization(std::function<void()> done) {
    if (done) done();  // desktop notices need no permission
}

QString DBusNotificationCenter::escapedBody(const QString& body) {
    return body.toHtmlEscaped();
}

// Only the first job to wait sends the question; later ones join the queue and share its reply.
// Three notices added at startup thus cause one GetCapabilities call, then three Notify calls in
// the order they were added.
void DBusNotificationCenter::withCapabilities(std::function<void()> job) {
    if (bodyMarkup_) return job();
    waitingForCapabilities_.push_back(std::move(job));
    if (askingCapabilities_) return;
    askingCapabilities_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       "GetCapabilities");
    // Without an answer the call ends as an error after 5000 ms, so waiting notices still go out.
    // The watcher is a child of this object and dies with it, so the lambda never runs on a
    // destroyed center.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        QDBusPendingReply<QStringList> reply = *finished;
        askingCapabilities_ = false;
        // Unknown capabilities: escaping is the safe reading.
        bodyMarkup_ = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
        // The queue is emptied before any job runs, so a job that calls withCapabilities again
        // cannot change the vector being walked.
        auto jobs = std::move(waitingForCapabilities_);
        waitingForCapabilities_.clear();
        for (auto& job : jobs) job();
    });
}

void DBusNotificationCenter::add(const std::string& /*identifier*/,
                                 const NotificationContent& content) {
    // The content is copied because the job may run after the caller's reference has ended. The
    // identifier plays no part, so adding the same one twice shows two notices.
    withCapabilities([this, content] { notify(content); });
}

void DBusNotificationCenter::notify(const NotificationContent& content) {
    // Actions form a flat list of key and label pairs: a category with one action "mute", "Mute"
    // gives default, Open, mute, Mute.
    QStringList actions{QStringLiteral("default"), QStringLiteral("Open")};
    if (auto it = categories_.find(content.category); it != categories_.end()) {
        for (const auto& action : it->second.actions) {
            actions << QString::fromStdString(action.identifier)
                    << QString::fromStdString(action.title);
        }
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    hints.insert(QStringLiteral("suppress-sound"), true);
    QString body = QString::fromStdString(content.body);
    // The value is set here because notify is reached only through withCapabilities.
    if (*bodyMarkup_) body = escapedBody(body);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // The 0 asks for a new notice instead of replacing one, and -1 leaves the expiry time to the
    // server.
    call << appName_ << uint(0) << QString() << QString::fromStdString(content.title) << body
         << actions << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, userInfo = content.userInfo](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) return;  // the outcome is not reported
        const uint id = reply.value();
        posted_[id] = userInfo;
        postedOrder_.push_back(id);
        // With 256 ids held, the next reply drops the oldest, and a later click on that notice is
        // ignored as unknown.
        while (postedOrder_.size() > kRememberedNotices) {
            posted_.erase(postedOrder_.front());
            postedOrder_.pop_front();
        }
    });
}

bool DBusNotificationCenter::fromOwner(const QDBusMessage& message) const {
    QDBusConnectionInterface* names = bus_.interface();
    if (!names) return false;
    const QDBusReply<QString> owner = names->serviceOwner(kService);
    // Both sides are unique bus names, such as :1.42. With no current owner the signal is refused.
    return owner.isValid() && !owner.value().isEmpty() && owner.value() == message.service();
}

void DBusNotificationCenter::actionInvoked(uint id, const QString& action,
                                           const QDBusMessage& message) {
    if (!fromOwner(message)) return;
    auto it = posted_.find(id);
    if (it == posted_.end()) return;  // not one of ours
    // The entry stays until the notice is closed, so a second action on it still finds its
    // userInfo.
    if (handler_) handler_(NotificationResponse{action.toStdString(), it->second});
}

void DBusNotificationCenter::notificationClosed(uint id, uint /*reason*/,
                                                const QDBusMessage& message) {
    if (!fromOwner(message)) return;
    if (posted_.erase(id) != 0) {
        postedOrder_.erase(std::remove(postedOrder_.begin(), postedOrder_.end(), id),
                           postedOrder_.end());
    }
}

}  // namespace velmora
