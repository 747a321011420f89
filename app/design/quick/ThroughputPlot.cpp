/*
 * Draws the grid and the two sample lines, scaled to the item's size. Arrays from QML become lists
 * of doubles, and each assignment signals samplesChanged and asks for a repaint. The scale, the
 * line points and the accessibility text are then computed from those lists on demand, so nothing
 * derived is stored.
 */
#include "ThroughputPlot.hpp"

#include <QJSValue>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <span>

#include "QtValues.hpp"
#include "app/design/ThroughputGeometry.hpp"

namespace velmora {
namespace {

// The span borrows the list's memory and must not outlive the list or a change to it.
std::span<const double> samples(const QList<qreal>& list) {
    return std::span<const double>(list.constData(), static_cast<std::size_t>(list.size()));
}

void strokePolyline(QPainter* painter, const std::vector<VLPoint>& points, const QColor& color,
                    qreal width) {
    if (points.empty()) return;
    QPainterPath path(QPointF(points.front().x, points.front().y));
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
    painter->setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

// A JavaScript array can arrive wrapped in a QJSValue and must be unwrapped before toList() sees
// its elements. An element that is no number becomes 0.
QList<qreal> toSamples(QVariant value) {
    if (value.canConvert<QJSValue>()) value = value.value<QJSValue>().toVariant();
    QList<qreal> out;
    for (const QVariant& v : value.toList()) out.append(v.toDouble());
    return out;
}

}  // namespace

ThroughputPlot::ThroughputPlot(QQuickItem* parent)
    : QQuickPaintedItem(parent), downColor_(toQColor(color(VLAccent::frost))) {
    setAntialiasing(true);
}

void ThroughputPlot::setDown(const QVariant& s) {
    down_ = toSamples(s);
    emit samplesChanged();
    update();
}

void ThroughputPlot::setUp(const QVariant& s) {
    up_ = toSamples(s);
    emit samplesChanged();
    update();
}

void ThroughputPlot::setDownColor(const QColor& c) {
    if (c == downColor_) return;
    downColor_ = c;
    emit colorsChanged();
    update();
}

qreal ThroughputPlot::scaleTop() const {
    return chartScaleTop(samples(down_), samples(up_));
}

QString ThroughputPlot::accessibilityValue() const {
    return toQString(chartAccessibilityValue(samples(down_), samples(up_)));
}

void ThroughputPlot::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(toQColor(VLColor::chartGrid), 1));
    // A 1-point line centred on the top or bottom edge would lose half its width to the edge
    // and show at half strength; the edge lines are kept just inside instead.
    for (double y : chartGridLines(h)) {
        // With a height of 100, a y of 0 moves to 0.5 and 100 to 99.5. The inner max keeps the
        // bounds in order, as std::clamp requires, when the item is under 1 point high.
        const double shown = std::clamp(y, 0.5, std::max(0.5, h - 0.5));
        painter->drawLine(QPointF(0, shown), QPointF(w, shown));
    }
    // Both lines share one top, so their heights can be compared.
    const double top = scaleTop();
    strokePolyline(painter, chartPolyline(samples(up_), w, h, top), toQColor(VLColor::chartUpload),
                   1.5);
    strokePolyline(painter, chartPolyline(samples(down_), w, h, top), downColor_, 2);
}

}  // namespace velmora
