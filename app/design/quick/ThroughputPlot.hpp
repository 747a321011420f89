#pragma once
// The throughput chart's drawing: grid, upload line and download line in the item's rectangle.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariant>

namespace velmora {

class ThroughputPlot : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ThroughputPlot)
    Q_PROPERTY(QVariant down READ downSamples WRITE setDown NOTIFY samplesChanged)
    Q_PROPERTY(QVariant up READ upSamples WRITE setUp NOTIFY samplesChanged)
    Q_PROPERTY(QColor downColor READ downColor WRITE setDownColor NOTIFY colorsChanged)
    Q_PROPERTY(qreal scaleTop READ scaleTop NOTIFY samplesChanged)
    Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY samplesChanged)

  public:
    explicit ThroughputPlot(QQuickItem* parent = nullptr);

    // Samples arrive from QML as arrays of numbers; anything else counts as no samples.
    QVariant downSamples() const { return QVariant::fromValue(down_); }
    void setDown(const QVariant& samples);
    QVariant upSamples() const { return QVariant::fromValue(up_); }
    void setUp(const QVariant& samples);
    const QList<qreal>& down() const { return down_; }
    const QList<qreal>& up() const { return up_; }
    QColor downColor() const { return downColor_; }
    void setDownColor(const QColor& color);
    qreal scaleTop() const;
    QString accessibilityValue() const;

    void paint(QPainter* painter) override;

  signals:
    void samplesChanged();
    void colorsChanged();

  private:
    QList<qreal> down_;
    QList<qreal> up_;
    QColor downColor_;
};

}  // namespace velmora
