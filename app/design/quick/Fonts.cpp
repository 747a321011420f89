/*
 * Finds the font files in the app's resources and registers them with Qt, logging what fails or is
 * missing. Registration may be asked for repeatedly, so static sets remember which files were
 * tried and which messages were logged. A problem with one font only produces a warning, and the
 * remaining files are still handled.
 */
#include "Fonts.hpp"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QSet>

namespace velmora {
namespace {

Q_LOGGING_CATEGORY(lcFonts, "velmora.design.fonts")

// Each complaint once per process, however often registration is asked for.
void warnOnce(const QString& message) {
    static QSet<QString> said;
    if (said.contains(message)) return;
    said.insert(message);
    qCWarning(lcFonts).noquote() << message;
}

}  // namespace

QStringList fontFilesInResources() {
    const QStringList patterns{QStringLiteral("*.ttf"), QStringLiteral("*.otf")};
    QSet<QString> seen;
    QStringList files;
    // Neither folder is searched recursively. Files from the "Fonts" folder come first, sorted by
    // name within each folder.
    for (const QString& folder : {QStringLiteral(":/Fonts"), QStringLiteral(":/")}) {
        const auto entries = QDir(folder).entryInfoList(patterns, QDir::Files, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString path = entry.absoluteFilePath();
            if (seen.contains(path)) continue;
            seen.insert(path);
            files.append(path);
        }
    }
    return files;
}

QStringList expectedFontFiles() {
    // The build supplies a comma-separated list; skipping empty parts makes an empty list yield no
    // names instead of one blank name.
    return QString::fromLatin1(VELMORA_FONT_FILES).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void registerFonts(const QStringList& expected) {
    static QSet<QString> registered;
    const QStringList files = fontFilesInResources();
    QSet<QString> present;
    for (const QString& file : files) {
        // Recorded before the skip below, as otherwise a second call would report fonts that are
        // already registered as missing.
        present.insert(QFileInfo(file).fileName());
        if (registered.contains(file)) continue;
        // Marked before the attempt, so a file that fails isn't tried again on later calls.
        registered.insert(file);
        if (QFontDatabase::addApplicationFont(file) < 0)
            warnOnce(QStringLiteral("Font file %1 could not be registered; its family falls "
                                    "back to the system font.")
                         .arg(file));
    }
    // Compares bare file names, so the folder doesn't matter. A file that is there but failed to
    // register counts as present and gets only the failure message.
    for (const QString& name : expected)
        if (!present.contains(name))
            warnOnce(QStringLiteral("Font file %1 is missing from the resources (install "
                                    "fonts-inter and fonts-jetbrains-mono and rebuild); its "
                                    "family falls back to the system font.")
                         .arg(name));
}

}  // namespace velmora
