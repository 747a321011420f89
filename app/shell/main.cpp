// VelmoraVPNFirewall: the app's entry. One instance per user session: a second launch shows
// the first one's window and leaves. The app lives in the tray; closing the window leaves it
// running, and only the menu's Quit ends it (the filtering service goes on filtering).
#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include "AppUserAgent.hpp"
#include "DBusNotificationCenter.hpp"
#include "DBusVPNStateSource.hpp"
#include "DesktopServices.hpp"
#include "Fonts.hpp"
#include "LinuxExtensionManager.hpp"
#include "MainQueue.hpp"
#include "NetworkHttpClient.hpp"
#include "PromptPanelController.hpp"
#include "QuickBlocklistManager.hpp"
#include "QuickAppModel.hpp"
#include "SettingsPreferenceStore.hpp"
#include "app/core/AppCoreServices.hpp"
#include "app/core/AppModel.hpp"
#include "app/core/Openers.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "app/core/XPCClient.hpp"
#include "app/shell/Shell.hpp"
#include "app/shell/SingleInstance.hpp"
#include "platform/base/Clock.hpp"

// Statically linked QML plugins must be named here, or the linker may drop them and their QML
// modules fail to load. The macro belongs at file scope, outside any namespace.
Q_IMPORT_QML_PLUGIN(Velmora_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_ScreensPlugin)

int main(int argc, char* argv[]) {
    using namespace velmora;
    // Comes before QApplication is built, so its preparations are in place when Qt starts.
    velmora::prepareAppProcess();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VelmoraVPN"));
    QApplication::setApplicationName(QStringLiteral("VelmoraVPNFirewall"));
    QApplication::setApplicationDisplayName(QStringLiteral("VelmoraVPN Firewall"));
    QApplication::setDesktopFileName(QStringLiteral("velmora-firewall"));
    // Without this, closing the last window would end the event loop and with it the tray icon.
    QApplication::setQuitOnLastWindowClosed(false);

    // Settled before fonts, preferences and the model are set up, so a second launch leaves
    // without touching them.
    SingleInstance instance(defaultInstanceName());
    if (!instance.becomePrimary()) return 0;  // the running app shows its window

    registerFonts();
    auto mainQueue = MainQueue::create();
    SettingsPreferenceStore preferences;
    registerPreferenceDefaults(preferences);
    XPCClient link(mainQueue);
    auto extensions = makeLinuxExtensionManager(*mainQueue);

    // Holds plain pointers to the locals of main. These are declared before the model and so
    // destroyed after it; keep that order when adding a service.
    AppModelServices services;
    services.mainQueue = mainQueue.get();
    services.clock = &systemClock();
    services.link = &link;
    services.extensions = extensions.get();
    services.preferences = &preferences;
    DBusVPNStateSource vpnState;
    services.vpnState = &vpnState;
    services.currentNetwork = [] { return currentPhysicalNetwork(); };
    services.findApplication = findDesktopApplication;
    services.openApplication = openDesktopApplication;
    services.openURL = openWebPage;
    // The blocklist updater, the notifier and the prompt panel, and how they meet the model.
    NetworkHttpClient http;
    // The updater and the notifier need their hosts before the model exists, so the hosts start
    // unattached and get the model further down.
    ModelBlocklistHost blocklistHost;
    // The opener is looked up at each call, not now; while none is set, the call does nothing.
    ModelNotifierHost notifierHost([] {
        if (auto& open = mainWindowOpener()) open();
    });
    BlocklistManagerConfig updaterConfig;
    updaterConfig.mainQueue = mainQueue.get();
    updaterConfig.clock = &systemClock();
    updaterConfig.host = &blocklistHost;
    updaterConfig.link = &link;
    updaterConfig.http = &http;
    updaterConfig.preferences = &preferences;
    updaterConfig.userAgent = appUserAgent();
    BlocklistManager updater(std::move(updaterConfig));
    DBusNotificationCenter notifications(QDBusConnection::sessionBus(),
                                         QStringLiteral("VelmoraVPN Firewall"),
                                         QStringLiteral("velmora-firewall"));
    Notifier notifier(notifications, preferences, systemClock(), notifierHost);
    QQmlApplicationEngine panelEngine;
    panelEngine.addImportPath(QStringLiteral("qrc:/"));
    PromptPanelController panel(panelEngine, systemClock());
    PromptCenter prompts(link, panel);
    // The prompt center is built with the panel, so the panel can learn of the center only
    // afterwards.
    panel.setCenter(&prompts);
    panel.setPreferences(preferences);
    // Must come before services is moved into the model, as must the install fields below.
    connectAppCoreServices(services, updater, notifier, prompts);

    const InstallLocation location = linuxInstallLocation();
    services.runsFromInstallLocation = location.runsFromInstallPrefix();
    services.installPrefix = location.installPrefix;
    AppModel model(std::move(services));
    blocklistHost.attach(model);
    notifierHost.attach(model);
    // The screens' QML singleton AppModel.
    QuickAppModel quick(model);
    // Set before the shell loads its QML, so the singleton is there when the screens first ask for
    // it.
    QuickAppModel::setShared(&quick);
    QuickBlocklistManager quickLists(&updater);
    QuickBlocklistManager::setShared(&quickLists);

    ShellServices shellServices;
    shellServices.model = &model;
    shellServices.extensions = extensions.get();
    shellServices.preferences = &preferences;
    // Captures the location by value. The section call drops the last path part:
    // "/opt/demo/bin/app" opens "/opt/demo/bin".
    shellServices.revealApp = [location] {
        // The folder that holds the program.
        QDesktopServices::openUrl(QUrl::fromLocalFile(
            QString::fromStdString(location.executablePath).section(QLatin1Char('/'), 0, -2)));
    };
    shellServices.quit = [] { QCoreApplication::quit(); };
    Shell shell(std::move(shellServices));
    // When loading fails, the program ends with status 1 and the model is never started.
    if (!shell.load()) return 1;
    // The socket has been listening since becomePrimary(), but its signals arrive through the
    // event loop, which starts below.
    QObject::connect(&instance, &SingleInstance::showRequested, &shell, &Shell::showMainWindow);

    shell.showMainWindow();
    // Started once the event loop runs, so its first replies find the windows made.
    QMetaObject::invokeMethod(&app, [&model] { model.start(); }, Qt::QueuedConnection);
    const int status = QApplication::exec();
    // Cleared while quick still exists. On return the locals go in reverse order: the shell first,
    // then quick, later the model.
    QuickAppModel::setShared(nullptr);
    return status;
}
