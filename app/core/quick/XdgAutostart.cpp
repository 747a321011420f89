#include "XdgAutostart.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace velmora {
namespace {

constexpr const char* kEntryName = "velmora-firewall.desktop";

QString defaultEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + QString::fromLatin1(kEntryName);
}

// One argument of an Exec key: inside double quotes, `"`, `` ` ``, `$` and `\` take a
// backslash; then the string value's own escaping doubles every backslash; a literal `%` is
// written `%%`.
QString quotedArgument(const QString& argument) {
    QString quoted;
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

XdgAutostart::XdgAutostart(QString program, QString entryPath)
    : program_(std::move(program)),
      entryPath_(entryPath.isEmpty() ? defaultEntryPath() : std::move(entryPath)) {}

QString XdgAutostart::entryText(const QString& program) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=VelmoraVPN Firewall\n"
               "Comment=Shows prompts and notifications of the firewall\n"
               "Exec=%1\n"
               "Icon=velmora-firewall\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(quotedArgument(program));
}

bool XdgAutostart::enabled() const {
    QFile file(entryPath_);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // An entry switched off by the desktop's own settings counts as off.
    const QByteArray text = file.read(64 * 1024);
    return !text.contains("\nHidden=true") && !text.contains("\nX-GNOME-Autostart-enabled=false");
}

std::optional<std::string> XdgAutostart::setEnabled(bool on) {
    if (!on) {
        if (!QFileInfo::exists(entryPath_) && !QFileInfo(entryPath_).isSymLink()) return {};
        QFile file(entryPath_);
        if (!file.remove()) return file.errorString().toStdString();
        return {};
    }
    // A line break in the path would start a key of its own.
    if (program_.isEmpty() || program_.contains(QLatin1Char('\n')) ||
        program_.contains(QLatin1Char('\r'))) {
        return "the program's location can't be written in an autostart entry";
    }
    if (!QDir().mkpath(QFileInfo(entryPath_).absolutePath())) {
        return "the autostart folder can't be made";
    }
    // QSaveFile writes through a link to its target; a link here is removed, not followed.
    if (QFileInfo(entryPath_).isSymLink() && !QFile::remove(entryPath_)) {
        return "the autostart entry can't be replaced";
    }
    QSaveFile file(entryPath_);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
    file.write(entryText(program_).toUtf8());
    if (!file.commit()) return file.errorString().toStdString();
    return {};
}

}  // namespace velmora
