#include "DesktopServices.hpp"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "app/core/DesktopEntry.hpp"
#include "platform/network/LinuxNetwork.hpp"

namespace velmora {

std::optional<std::string> findDesktopApplication(const std::string& appID) {
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                QString::fromStdString(appID) + ".desktop");
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

void openDesktopApplication(const std::string& desktopEntry) {
    // The entry's program itself, started directly: no shell and no launcher read its Exec=
    // line, so nothing in the entry is ever run as a command.
    QFile file(QString::fromStdString(desktopEntry));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray text = file.read(64 * 1024);
    const auto program = desktopEntryExecutable(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
        qEnvironmentVariable("PATH").toStdString());
    if (program) QProcess::startDetached(QString::fromStdString(*program), {});
}

void openWebPage(const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

std::optional<PhysicalNetwork> currentPhysicalNetwork() {
    LinuxDynamicStore store;
    return PhysicalNetwork::current(&store);
}

}  // namespace velmora
