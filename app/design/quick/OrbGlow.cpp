/*
 * Paints a round glow as one radial gradient instead of a real blur. The setters ignore unchanged
 * values; a new diameter or blur goes through resize(), which refreshes the implicit size so that
 * paint() has room for the whole fade.
 */
#include "OrbGlow.hpp"

#include <QPainter>
#include <QRadialGradient>

namespace velmora {

OrbGlow::OrbGlow(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void OrbGlow::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    emit changed();
    update();
}

void OrbGlow::setDiameter(qreal d) {
    if (d == diameter_) return;
    diameter_ = d;
    resize();
}

void OrbGlow::setBlur(qreal b) {
    if (b == blur_) return;
    blur_ = b;
    resize();
}

void OrbGlow::resize() {
    const qreal side = diameter_ + 2 * blur_;
    setImplicitSize(side, side);
    emit changed();
    update();
}

void OrbGlow::paint(QPainter* painter) {
    const qreal outer = diameter_ / 2 + blur_;
    if (outer <= 0) return;
    // A Gaussian blur of a disc seen as a radial ramp: full inside, half at the disc's edge,
    // nothing one blur radius beyond it.
    const QPointF centre(width() / 2, height() / 2);
    QRadialGradient gradient(centre, outer);
    QColor clear = color_;
    clear.setAlphaF(0);
    QColor half = color_;
    half.setAlphaF(color_.alphaF() / 2);
    // With a diameter of 100 and a blur of 40, outer is 90, full colour lasts to 10/90 and half
    // falls at 50/90. A blur wider than the disc's radius would make this negative, hence the
    // floor.
    const qreal inner = std::max<qreal>(0, diameter_ / 2 - blur_) / outer;
    gradient.setColorAt(0, color_);
    gradient.setColorAt(inner, color_);
    gradient.setColorAt((diameter_ / 2) / outer, half);
    gradient.setColorAt(1, clear);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawEllipse(centre, outer, outer);
}

}  // namespace velmora
