#include "Fonts.hpp"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSet>

namespace velmora {

QStringList fontFilesInResources() {
    const QStringList patterns{QStringLiteral("*.ttf"), QStringLiteral("*.otf")};
    QSet<QString> seen;
    QStringList files;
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

void registerFonts() {
    for (const QString& file : fontFilesInResources()) QFontDatabase::addApplicationFont(file);
}

}  // namespace velmora
