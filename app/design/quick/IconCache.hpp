#pragma once
// Each program's icon, fetched once per key (the bundle path when there is one, else the
// executable path) and kept for the life of the process. Main thread only.
#include <QHash>
#include <QIcon>
#include <QString>
#include <memory>

namespace velmora {

// Where icons come from: the desktop's icon theme in the app, a fake in tests.
class IconSource {
  public:
    virtual ~IconSource() = default;
    virtual QIcon genericExecutableIcon() = 0;
    virtual bool exists(const QString& path) = 0;
    virtual QIcon iconForFile(const QString& path) = 0;
};

// Icon theme and MIME database of the desktop, with our own drawing when the theme has none.
std::unique_ptr<IconSource> makeDesktopIconSource();

class IconCache {
  public:
    explicit IconCache(std::unique_ptr<IconSource> source);
    static IconCache& shared();

    // Never null: a program without a usable icon gets the generic executable's.
    QIcon icon(const QString& path, const QString& bundlePath = QString());
    qsizetype size() const { return cache_.size(); }

  private:
    std::unique_ptr<IconSource> source_;
    QHash<QString, QIcon> cache_;
};

}  // namespace velmora
