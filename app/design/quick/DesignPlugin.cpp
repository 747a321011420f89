// The plugin of the module "Velmora.Design". Loading the module is all a program does to get
// the design system's fonts: the first engine that imports it registers them. A program that
// chose no Qt Quick Controls style (no -style argument, no QT_QUICK_CONTROLS_STYLE, no
// qtquickcontrols2.conf) gets the design system's own, "Velmora.Design.Controls", so that stock
// controls look like the rest.
#include <QtQml/qqmlextensionplugin.h>
#include <QCoreApplication>
#include <QFile>
#include <QQuickStyle>

#include "Fonts.hpp"

extern void qml_register_types_Velmora_Design();
Q_GHS_KEEP_REFERENCE(qml_register_types_Velmora_Design)

Q_IMPORT_QML_PLUGIN(Velmora_Design_ControlsPlugin)

namespace {

// Qt answers a default style by name even when none was chosen, so the program's own ways of
// choosing one are looked at.
bool programChoseAStyle() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) return true;
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_CONF")) return true;
    if (QFile::exists(QStringLiteral(":/qtquickcontrols2.conf"))) return true;
    for (const QString& argument : QCoreApplication::arguments())
        if (argument == QLatin1String("-style") || argument.startsWith(QLatin1String("-style=")) ||
            argument == QLatin1String("--style") || argument.startsWith(QLatin1String("--style=")))
            return true;
    return false;
}

void chooseDesignStyle() {
    if (!programChoseAStyle()) QQuickStyle::setStyle(QStringLiteral("Velmora.Design.Controls"));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(chooseDesignStyle)

class Velmora_DesignPlugin : public QQmlEngineExtensionPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlEngineExtensionInterface_iid)

  public:
    explicit Velmora_DesignPlugin(QObject* parent = nullptr) : QQmlEngineExtensionPlugin(parent) {
        volatile auto registration = &qml_register_types_Velmora_Design;
        Q_UNUSED(registration);
    }

    void initializeEngine(QQmlEngine*, const char*) override { velmora::registerFonts(); }
};

#include "DesignPlugin.moc"
