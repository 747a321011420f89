// The main of the Qt Quick test binaries: an offscreen, software-drawn application with the
// app's fonts registered, then GoogleTest.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QGuiApplication>

#include "app/design/quick/Fonts.hpp"

Q_IMPORT_QML_PLUGIN(Velmora_DesignPlugin)
#ifdef VELMORA_QUICK_TEST_APP_MODULE
Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)  // the app core's module too, for its tests
#endif

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    const QString runtime = QDir::tempPath() + QStringLiteral("/velmora-design-test-runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    QGuiApplication app(argc, argv);
    velmora::registerFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
