/*
 * Draws a program's icon, taken from the shared icon cache, centred in the item, and repaints
 * whenever a path or the size changes.
 */
#include "AppIconItem.hpp"

#include <QPainter>
#include <QQuickWindow>

#include "IconCache.hpp"

namespace velmora {

AppIconItem::AppIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(size_, size_);
    setAntialiasing(true);
}

void AppIconItem::setPath(const QString& path) {
    // Setting an equal value returns early, which avoids a needless repaint and a change signal
    // that would make bindings on all three properties run again.
    if (path == path_) return;
    path_ = path;
    emit changed();
    update();
}

void AppIconItem::setBundlePath(const QString& path) {
    if (path == bundlePath_) return;
    bundlePath_ = path;
    emit changed();
    update();
}

void AppIconItem::setSize(qreal size) {
    if (size == size_) return;
    size_ = size;
    setImplicitSize(size, size);
    emit changed();
    update();
}

void AppIconItem::paint(QPainter* painter) {
    const QIcon icon = IconCache::shared().icon(path_, bundlePath_);
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The icon shrinks to fit when the item is laid out smaller than its size. In an item 30 wide
    // and 22 high with size 22, the side is 22 and the target starts at x = 4, y = 0.
    const qreal side = std::min({size_, width(), height()});
    const QSize pixels = (QSizeF(side, side) * dpr).toSize();
    const QPixmap pixmap = icon.pixmap(pixels);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    // The whole pixmap is the source, so one that comes back at another pixel size is still scaled
    // to fill the target.
    painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

}  // namespace velmora
