// VelmoraVPNFirewall: the app's entry. One instance per user session: a second launch shows
// the first one's window and leaves. The app lives in the tray; closing the window leaves it
// running, and only the menu's Quit ends it (the filtering service goes on filtering).
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include "Fonts.hpp"
#include "LinuxExtensionManager.hpp"
#include "MainQueue.hpp"
#include "SettingsPreferenceStore.hpp"
#include "app/core/AppModel.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "app/core/XPCClient.hpp"
#include "app/shell/Shell.hpp"
#include "app/shell/SingleInstance.hpp"
#include "filter/engine/PhysicalNetwork.hpp"
#include "platform/Clock.hpp"
#include "platform/LinuxNetwork.hpp"

Q_IMPORT_QML_PLUGIN(Velmora_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_ShellPlugin)

int main(int argc, char* argv[]) {
    using namespace velmora;
    velmora::prepareAppProcess();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VelmoraVPN"));
    QApplication::setApplicationName(QStringLiteral("VelmoraVPNFirewall"));
    QApplication::setApplicationDisplayName(QStringLiteral("VelmoraVPN Firewall"));
    QApplication::setDesktopFileName(QStringLiteral("velmora-firewall"));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(defaultInstanceName());
    if (!instance.becomePrimary()) return 0;  // the running app shows its window

    registerFonts();
    auto mainQueue = MainQueue::create();
    SettingsPreferenceStore preferences;
    registerPreferenceDefaults(preferences);
    XPCClient link(mainQueue);
    auto extensions = makeLinuxExtensionManager(*mainQueue);

    AppModelServices services;
    services.mainQueue = mainQueue.get();
    services.clock = &systemClock();
    services.link = &link;
    services.extensions = extensions.get();
    services.preferences = &preferences;
    services.currentNetwork = [] {
        LinuxDynamicStore store;
        return PhysicalNetwork::current(&store);
    };
    services.openURL = [](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
    const InstallLocation location = linuxInstallLocation();
    services.runsFromInstallLocation = location.runsFromInstallPrefix();
    services.installPrefix = location.installPrefix;
    AppModel model(std::move(services));

    ShellServices shellServices;
    shellServices.model = &model;
    shellServices.extensions = extensions.get();
    shellServices.preferences = &preferences;
    shellServices.revealApp = [location] {
        // The folder that holds the program.
        QDesktopServices::openUrl(QUrl::fromLocalFile(
            QString::fromStdString(location.executablePath).section(QLatin1Char('/'), 0, -2)));
    };
    shellServices.quit = [] { QCoreApplication::quit(); };
    Shell shell(std::move(shellServices));
    if (!shell.load()) return 1;
    QObject::connect(&instance, &SingleInstance::showRequested, &shell, &Shell::showMainWindow);

    model.start();
    shell.showMainWindow();
    return QApplication::exec();
}
