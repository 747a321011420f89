/*
 * Looks up icons for programs and remembers them by path, so the theme and file type searches run
 * once per key. The cache decides when a lookup is needed and when the generic icon will do, while
 * the icon source behind it does the actual work with the file system and the desktop theme. The
 * shared cache uses the desktop source, but the constructor accepts another one.
 */
#include "IconCache.hpp"

#include <QFileInfo>
#include <QMimeDatabase>

#include "QtValues.hpp"

namespace velmora {
namespace {

const QString kKernelPath = QStringLiteral("/System/Library/Kernels/kernel");
const QString kUnknownPath = QStringLiteral("Unknown");

class DesktopIconSource : public IconSource {
  public:
    QIcon genericExecutableIcon() override {
        // Loaded on first use and then kept; the bundled image stands in when the theme has no
        // such icon.
        if (generic_.isNull()) {
            generic_ = QIcon::fromTheme(QStringLiteral("application-x-executable"));
            if (generic_.isNull())
                generic_ = QIcon(designResource("icons/app-generic.svg"));
        }
        return generic_;
    }
    bool exists(const QString& path) override { return QFileInfo::exists(path); }
    QIcon iconForFile(const QString& path) override {
        // A program's own theme icon is named after it ("firefox"), else its file type's.
        const QString name = QFileInfo(path).completeBaseName();
        // The base name drops the folder and the last suffix, so "/usr/bin/firefox" is looked up
        // as "firefox".
        if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
        // Tries the specific type's icon, then the broader generic one, and ends with the
        // executable icon.
        const QMimeType type = mimes_.mimeTypeForFile(path);
        if (QIcon::hasThemeIcon(type.iconName())) return QIcon::fromTheme(type.iconName());
        if (QIcon::hasThemeIcon(type.genericIconName()))
            return QIcon::fromTheme(type.genericIconName());
        return genericExecutableIcon();
    }

  private:
    QIcon generic_;
    QMimeDatabase mimes_;
};

}  // namespace

std::unique_ptr<IconSource> makeDesktopIconSource() {
    return std::make_unique<DesktopIconSource>();
}

IconCache::IconCache(std::unique_ptr<IconSource> source) : source_(std::move(source)) {}

IconCache& IconCache::shared() {
    static IconCache cache(makeDesktopIconSource());
    return cache;
}

QIcon IconCache::icon(const QString& path, const QString& bundlePath) {
    // A bundle path takes precedence, so programs in the same bundle share one entry.
    const QString key = bundlePath.isEmpty() ? path : bundlePath;
    auto it = cache_.constFind(key);
    if (it != cache_.constEnd()) return it.value();
    QIcon image;
    // The kernel and programs without a known path never reach the file system.
    if (path == kKernelPath || path == kUnknownPath)
        image = source_->genericExecutableIcon();
    else if (source_->exists(key))
        image = source_->iconForFile(key);
    // Covers both a file that doesn't exist and a source that returned a null icon. The fallback
    // is cached too, so asking again for that key doesn't repeat the search.
    if (image.isNull()) image = source_->genericExecutableIcon();
    cache_.insert(key, image);
    return image;
}

}  // namespace velmora
