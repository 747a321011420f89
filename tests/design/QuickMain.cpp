// The main of the Qt Quick test binaries: an offscreen, software-drawn application, then
// GoogleTest. Fontconfig sees only DejaVu, so "Inter" and "JetBrains Mono" exist only if the
// design module registered them from its resources when the first snippet imported it.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

Q_IMPORT_QML_PLUGIN(Velmora_DesignPlugin)
#ifdef VELMORA_QUICK_TEST_APP_MODULE
Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)  // the app core's module too, for its tests
#endif

namespace {

void onlySystemFallbackFonts(const QString& runtime) {
    const QString config = runtime + QStringLiteral("/fonts.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
               "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n  <cachedir>" +
               (runtime + QStringLiteral("/fontconfig")).toUtf8() + "</cachedir>\n</fontconfig>\n");
    file.close();
    qputenv("FONTCONFIG_FILE", config.toUtf8());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    const QString runtime = QDir::tempPath() + QStringLiteral("/velmora-design-test-runtime-") +
                            QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    onlySystemFallbackFonts(runtime);
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // Only once the application (and its font configuration) is gone.
    QDir(runtime).removeRecursively();
    return result;
}
