/*
 * Draws a named icon from an SVG resource, either in its own colours or filled with a single one.
 * setIcon() resolves the name to an asset once, and paint() fetches the parsed drawing from a
 * shared cache, fits it to the item and, when tinted, recolours it in an offscreen image.
 */
#include "VLIconItem.hpp"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

#include "QtValues.hpp"
#include "app/design/VLIcon.hpp"

namespace velmora {
namespace {

// One parsed drawing per asset, kept for the life of the process.
QSvgRenderer* rendererFor(const QString& assetName) {
    static QHash<QString, QSvgRenderer*> renderers;
    auto it = renderers.find(assetName);
    // A drawing that failed to load is cached as well, so it is not tried again; paint() skips it
    // by checking isValid().
    if (it != renderers.end()) return it.value();
    auto* renderer = new QSvgRenderer(VLIconItem::resourcePath(assetName));
    renderers.insert(assetName, renderer);
    return renderer;
}

}  // namespace

VLIconItem::VLIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(size_, size_);
    setAntialiasing(true);
}

QString VLIconItem::resourcePath(const QString& assetName) {
    return designResource("icons/") + assetName + QStringLiteral(".svg");
}

void VLIconItem::setIcon(const QString& icon) {
    if (icon == icon_) return;
    icon_ = icon;
    const auto resolved = iconFromName(toStd(icon));
    // An unknown name clears the asset, so paint() draws nothing instead of keeping the previous
    // icon.
    assetName_ = resolved ? toQString(rawValue(*resolved)) : QString();
    emit iconChanged();
    update();
}

void VLIconItem::setSize(qreal size) {
    if (size == size_) return;
    size_ = size;
    setImplicitSize(size, size);
    emit sizeChanged();
    update();
}

void VLIconItem::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit colorChanged();
    update();
}

void VLIconItem::setTinted(bool tinted) {
    if (tinted == tinted_) return;
    tinted_ = tinted;
    emit tintedChanged();
    update();
}

void VLIconItem::paint(QPainter* painter) {
    if (assetName_.isEmpty()) return;
    QSvgRenderer* renderer = rendererFor(assetName_);
    if (!renderer->isValid()) return;
    // Fit the drawing into the square, keeping its aspect ratio, centred in the item.
    const qreal side = std::min({size_, width(), height()});
    QSizeF art = renderer->defaultSize();
    // A drawing without a size of its own is treated as square, since an empty size has no aspect
    // ratio to keep.
    if (art.isEmpty()) art = QSizeF(side, side);
    // With a side of 24, a drawing of 48 by 24 becomes 24 by 12.
    art.scale(side, side, Qt::KeepAspectRatio);
    const QRectF target((width() - art.width()) / 2, (height() - art.height()) / 2, art.width(),
                        art.height());
    if (!tinted_) {
        renderer->render(painter, target);
        return;
    }
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The layer is sized in device pixels to stay sharp: 24 units at a ratio of 2 need 48 pixels.
    // At least 1 by 1 is kept, because a painter cannot open on an empty image.
    QImage layer((target.size() * dpr).toSize().expandedTo(QSize(1, 1)),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn onto the item.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        renderer->render(&p, QRectF(QPointF(0, 0), target.size()));
        // Keep the drawing's coverage, replace its colour: a template image.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), target.size()), color_);
    }
    painter->drawImage(target.topLeft(), layer);
}

}  // namespace velmora
