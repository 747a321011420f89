#pragma once
// The VPN client's state announcements on the session bus: the signal "StateChanged" (one
// string, "state|protocol|server") of interface "net.velmoravpn.vpn" at path
// "/net/velmoravpn/vpn". A signal counts only when its sender currently owns one of the VPN
// client's bus names and runs as the same user as the app; anything else is dropped, since
// any process on the bus could send the same signal.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "app/core/VPNStateSource.hpp"

namespace velmora {

inline constexpr const char* kVPNStatePath = "/net/velmoravpn/vpn";
inline constexpr const char* kVPNStateInterface = "net.velmoravpn.vpn";
inline constexpr const char* kVPNStateSignal = "StateChanged";

class DBusVPNStateSource final : public QObject, public VPNStateSource {
    Q_OBJECT
  public:
    // The bus names the VPN client may own, by default its two application ids.
    explicit DBusVPNStateSource(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QStringList clientNames = defaultClientNames(),
                                QObject* parent = nullptr);

    void start(std::function<void(const std::string&)> onAnnouncement) override;
    static QStringList defaultClientNames();

  private slots:
    void received(const QDBusMessage& message);

  private:
    bool fromVPNClient(const QString& sender) const;

    QDBusConnection bus_;
    QStringList clientNames_;
    std::vector<std::function<void(const std::string&)>> listeners_;
    bool subscribed_ = false;
};

}  // namespace velmora
