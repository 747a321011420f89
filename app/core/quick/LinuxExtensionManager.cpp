#include "app/core/quick/LinuxExtensionManager.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>

#include "app/core/quick/FileNetworkConfigurations.hpp"
#include "app/core/quick/SystemdServiceActivation.hpp"

#ifndef VELMORA_INSTALL_PREFIX
#define VELMORA_INSTALL_PREFIX "/usr/local"
#endif
#ifndef VELMORA_BUILD_TREE
#define VELMORA_BUILD_TREE ""
#endif

namespace velmora {
namespace {

std::string resolved(const QString& path) {
    if (path.isEmpty()) return {};
    QString canonical = QFileInfo(path).canonicalFilePath();
    return (canonical.isEmpty() ? path : canonical).toStdString();
}

}  // namespace

InstallLocation linuxInstallLocation() {
    return {resolved(QCoreApplication::applicationFilePath()),
            resolved(QStringLiteral(VELMORA_INSTALL_PREFIX)),
            resolved(QStringLiteral(VELMORA_BUILD_TREE))};
}

std::unique_ptr<ServiceExtensionManager> makeLinuxExtensionManager(Queue& mainQueue) {
    auto activation = std::make_shared<SystemdServiceActivation>(QDBusConnection::systemBus());
    auto configurations =
        std::make_shared<FileNetworkConfigurations>(linuxConfigurationFileOptions());
    return std::make_unique<ServiceExtensionManager>(
        mainQueue, std::move(activation), std::move(configurations),
        [] { return linuxInstallLocation().runsFromInstallPrefix(); });
}

}  // namespace velmora
