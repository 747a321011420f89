/*
 * Puts the extension manager together from a service activation, the configuration file and a
 * check of where the executable sits. VELMORA_RUNTIME_DIR decides the activation here and the way
 * of writing in linuxConfigurationFileOptions(), so both tests must agree on what a development
 * run is.
 */
#include "app/core/quick/LinuxExtensionManager.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>

#include "app/core/quick/FileNetworkConfigurations.hpp"
#include "app/core/quick/SystemdServiceActivation.hpp"
#include "platform/base/ProcessEnvironment.hpp"

#ifndef VELMORA_INSTALL_PREFIX
#define VELMORA_INSTALL_PREFIX "/usr/local"
#endif
#ifndef VELMORA_BUILD_TREE
#define VELMORA_BUILD_TREE ""
#endif

namespace velmora {
namespace {

// Links are resolved so that two spellings of one place compare equal. canonicalFilePath() is
// empty for a path that doesn't exist, which is then kept as given.
std::string resolved(const QString& path) {
    if (path.isEmpty()) return {};
    QString canonical = QFileInfo(path).canonicalFilePath();
    return (canonical.isEmpty() ? path : canonical).toStdString();
}

// A development run: the service is started by hand (make run) with its runtime directory, so
// there is no unit to enable or start; every request finishes at once, later.
class HandStartedService final : public ServiceActivation {
  public:
    explicit HandStartedService(Queue& mainQueue) : main_(mainQueue) {}
    void submit(std::shared_ptr<const ServiceRequest>, ServiceRequestEvents events) override {
        main_.async([events = std::move(events)] {
            if (events.finished) events.finished(ServiceRequestResult::completed);
        });
    }

  private:
    // Not owned: the queue must outlive this object.
    Queue& main_;
};

}  // namespace

InstallLocation linuxInstallLocation() {
    // applicationFilePath() needs the QCoreApplication to exist already.
    return {resolved(QCoreApplication::applicationFilePath()),
            resolved(QStringLiteral(VELMORA_INSTALL_PREFIX)),
            resolved(QStringLiteral(VELMORA_BUILD_TREE))};
}

std::unique_ptr<ServiceExtensionManager> makeLinuxExtensionManager(Queue& mainQueue) {
    std::shared_ptr<ServiceActivation> activation;
    if (environmentValue("VELMORA_RUNTIME_DIR")) {
        activation = std::make_shared<HandStartedService>(mainQueue);
    } else {
        activation = std::make_shared<SystemdServiceActivation>(QDBusConnection::systemBus());
    }
    auto configurations =
        std::make_shared<FileNetworkConfigurations>(linuxConfigurationFileOptions());
    // The location is passed as a function, so it is worked out again at each check and not fixed
    // here.
    return std::make_unique<ServiceExtensionManager>(
        mainQueue, std::move(activation), std::move(configurations),
        [] { return linuxInstallLocation().runsFromInstallPrefix(); });
}

}  // namespace velmora
