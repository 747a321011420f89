// VelmoraVPNFirewall: the app's entry. It registers the fonts, opens the preferences and shows
// the main window in the theme they name.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include "DesktopAppModel.hpp"
#include "Fonts.hpp"
#include "SettingsPreferenceStore.hpp"
#include "app/core/PreferenceKeys.hpp"

Q_IMPORT_QML_PLUGIN(Velmora_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VelmoraVPN"));
    QApplication::setApplicationName(QStringLiteral("VelmoraVPNFirewall"));
    QApplication::setApplicationDisplayName(QStringLiteral("VelmoraVPN Firewall"));
    QApplication::setDesktopFileName(QStringLiteral("net.velmoravpn.firewall"));
    // The app keeps running in the tray with no window open.
    QApplication::setQuitOnLastWindowClosed(false);
    velmora::registerFonts();

    // The app model, the AppModel singleton of QML; started once the event loop runs.
    velmora::DesktopAppModel model;
    velmora::QuickAppModel::setShared(&model.quick());
    QMetaObject::invokeMethod(&app, [&model] { model.core().start(); }, Qt::QueuedConnection);
    velmora::SettingsPreferenceStore& preferences = model.preferences();
    const auto text = [&](const char* key) {
        return QString::fromStdString(preferences.stringValue(key).value_or(std::string()));
    };

    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("themeStyle"), text(velmora::prefkeys::style)},
                                 {QStringLiteral("themeAccent"), text(velmora::prefkeys::accent)}});
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [](QObject* created, const QUrl&) {
            if (!created) QCoreApplication::exit(1);
        },
        Qt::QueuedConnection);
    // The modules are compiled into the program; their qmldir files are in its resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.loadData("import Velmora.Shell\nMainWindow {}\n", QUrl(QStringLiteral("qrc:/main.qml")));
    return QApplication::exec();
}
