#pragma once
// Notices over org.freedesktop.Notifications on the session bus: actions ("default" is a click
// on the notice), the desktop-entry and urgency hints, no sound. Only signals sent by the
// current owner of the service's name, and only for notices this app posted, reach the
// response handler; bodies are escaped when the server renders markup in them.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "app/core/NotificationCenter.hpp"

namespace velmora {

class DBusNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT

  public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

    DBusNotificationCenter(QDBusConnection bus, QString appName, QString desktopEntry,
                           QObject* parent = nullptr);

    void setCategories(std::vector<NotificationCategory> categories) override;
    void add(const std::string& identifier, const NotificationContent& content) override;
    void setResponseHandler(std::function<void(const NotificationResponse&)> handler) override;
    void requestAuthorization(std::function<void()> done) override;

    // Markup-sensitive characters of a body written as entities.
    static QString escapedBody(const QString& body);

  private slots:
    void actionInvoked(uint id, const QString& action, const QDBusMessage& message);
    void notificationClosed(uint id, uint reason, const QDBusMessage& message);

  private:
    bool fromOwner(const QDBusMessage& message) const;
    // Runs `job` once the server's capabilities are known (asked once per server).
    void withCapabilities(std::function<void()> job);
    void notify(const NotificationContent& content);

    QDBusConnection bus_;
    QString appName_;
    QString desktopEntry_;
    std::map<std::string, NotificationCategory> categories_;
    std::function<void(const NotificationResponse&)> handler_;
    std::optional<bool> bodyMarkup_;
    bool askingCapabilities_ = false;
    std::vector<std::function<void()>> waitingForCapabilities_;
    // The notices this app posted and still open, by the server's id, oldest first.
    std::map<uint, std::map<std::string, std::string>> posted_;
    std::deque<uint> postedOrder_;
};

}  // namespace velmora
