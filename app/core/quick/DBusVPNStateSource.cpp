/*
 * Relays VPN state texts from the session bus to each listener registered through start. Signals
 * are accepted from the bus whoever sends them, and received checks the sender before passing on
 * the first argument. Listeners stay registered for this object's lifetime, so what they capture
 * must stay valid that long.
 */
#include "DBusVPNStateSource.hpp"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace velmora {

DBusVPNStateSource::DBusVPNStateSource(QDBusConnection bus, QStringList clientNames,
                                       QObject* parent)
    : QObject(parent), bus_(std::move(bus)), clientNames_(std::move(clientNames)) {}

QStringList DBusVPNStateSource::defaultClientNames() {
    QStringList names;
    for (const char* id : kVPNClientIDs) names << QString::fromLatin1(id);
    return names;
}

void DBusVPNStateSource::start(std::function<void(const std::string&)> onAnnouncement) {
    listeners_.push_back(std::move(onAnnouncement));
    // Later calls add only their listener. If the bus was down or the subscription failed, the
    // next start tries again.
    if (subscribed_ || !bus_.isConnected()) return;
    subscribed_ = bus_.connect(QString(), QString::fromLatin1(kVPNStatePath),
                               QString::fromLatin1(kVPNStateInterface),
                               QString::fromLatin1(kVPNStateSignal), this,
                               SLOT(received(QDBusMessage)));
}

bool DBusVPNStateSource::fromVPNClient(const QString& sender) const {
    QDBusConnectionInterface* bus = bus_.interface();
    if (!bus || sender.isEmpty()) return false;
    bool owner = false;
    for (const QString& name : clientNames_) {
        const QDBusReply<QString> current = bus->serviceOwner(name);
        // The signal carries the sender's unique name, so each well-known name is resolved to its
        // present owner before comparing. A name nobody owns gives an invalid reply and is passed
        // over.
        if (current.isValid() && current.value() == sender) {
            owner = true;
            break;
        }
    }
    if (!owner) return false;
    const QDBusReply<uint> uid = bus->serviceUid(sender);
    return uid.isValid() && uid.value() == static_cast<uint>(::getuid());
}

void DBusVPNStateSource::received(const QDBusMessage& message) {
    if (!fromVPNClient(message.service())) return;
    // A missing or non-text argument reads as the empty text, which relays nothing.
    std::string text;
    const QList<QVariant> arguments = message.arguments();
    if (!arguments.isEmpty() && arguments.front().typeId() == QMetaType::QString) {
        text = arguments.front().toString().toStdString();
    }
    for (const auto& listener : listeners_) listener(text);
}

}  // namespace velmora
