#include "DesktopServices.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "platform/LinuxNetwork.hpp"

namespace velmora {

std::optional<std::string> findDesktopApplication(const std::string& appID) {
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                QString::fromStdString(appID) + ".desktop");
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

void openDesktopApplication(const std::string& desktopEntry) {
    const QString entry = QString::fromStdString(desktopEntry);
    if (!QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()) {
        QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), entry});
    } else {
        QProcess::startDetached(QStringLiteral("gtk-launch"), {QFileInfo(entry).fileName()});
    }
}

void openWebPage(const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

std::optional<PhysicalNetwork> currentPhysicalNetwork() {
    LinuxDynamicStore store;
    return PhysicalNetwork::current(&store);
}

}  // namespace velmora
