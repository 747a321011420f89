// "Open at login" as the user's XDG autostart entry, in a temporary folder: written whole,
// removed again, with a program path that stays one quoted argument, and a link planted at
// the entry's name replaced rather than followed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/core/quick/XdgAutostart.hpp"

namespace velmora {
namespace {

QString read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

TEST(XdgAutostart, OnAndOffAgain) {
    QTemporaryDir dir;
    const QString entry = dir.path() + "/autostart/velmora-firewall.desktop";
    XdgAutostart item("/usr/bin/VelmoraVPNFirewall", entry);
    EXPECT_FALSE(item.enabled());
    EXPECT_FALSE(item.setEnabled(false));  // nothing to remove is no failure
    EXPECT_FALSE(item.setEnabled(true));
    EXPECT_TRUE(item.enabled());
    const QString text = read(entry);
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/usr/bin/VelmoraVPNFirewall\"\n"));
    EXPECT_FALSE(item.setEnabled(false));
    EXPECT_FALSE(item.enabled());
    EXPECT_FALSE(QFile::exists(entry));
}

TEST(XdgAutostart, TheProgramStaysOneArgument) {
    const std::pair<QString, QString> cases[] = {
        {"/opt/My Apps/fw", "Exec=\"/opt/My Apps/fw\""},
        {"/opt/a\"b/fw", "Exec=\"/opt/a\\\\\"b/fw\""},
        {"/opt/$HOME`x`/fw", "Exec=\"/opt/\\\\$HOME\\\\`x\\\\`/fw\""},
        {"/opt/a\\b/fw", "Exec=\"/opt/a\\\\\\\\b/fw\""},
        {"/opt/100%/fw", "Exec=\"/opt/100%%/fw\""},
    };
    for (const auto& [program, line] : cases) {
        EXPECT_TRUE(XdgAutostart::entryText(program).contains("\n" + line + "\n"))
            << program.toStdString() << "\n" << XdgAutostart::entryText(program).toStdString();
    }
}

TEST(XdgAutostart, RefusesWhatItCannotWriteSafely) {
    QTemporaryDir dir;
    XdgAutostart broken("/opt/fw\nHidden=true", dir.path() + "/velmora-firewall.desktop");
    EXPECT_TRUE(broken.setEnabled(true));
    EXPECT_FALSE(broken.enabled());

    // A link planted at the entry's name is replaced, its target left alone.
    const QString target = dir.path() + "/elsewhere";
    QFile outside(target);
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("keep");
    outside.close();
    const QString entry = dir.path() + "/autostart.desktop";
    ASSERT_TRUE(QFile::link(target, entry));
    XdgAutostart item("/usr/bin/VelmoraVPNFirewall", entry);
    EXPECT_FALSE(item.setEnabled(true));
    EXPECT_EQ(read(target), "keep");
    EXPECT_FALSE(QFileInfo(entry).isSymLink());
    EXPECT_TRUE(item.enabled());

    // A folder that cannot be made is reported.
    XdgAutostart blocked("/usr/bin/fw", target + "/sub/velmora-firewall.desktop");
    EXPECT_TRUE(blocked.setEnabled(true));
}

}  // namespace
}  // namespace velmora
