#pragma once
// The soft glow behind the status orb: a disc of `diameter` in `color`, blurred by `blur` points.
// The item is larger than the disc by the blur on every side so that nothing is cut.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>

namespace velmora {

class OrbGlow : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(OrbGlow)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal diameter READ diameter WRITE setDiameter NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)

  public:
    explicit OrbGlow(QQuickItem* parent = nullptr);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    qreal diameter() const { return diameter_; }
    void setDiameter(qreal d);
    qreal blur() const { return blur_; }
    void setBlur(qreal b);
    void paint(QPainter* painter) override;

  signals:
    void changed();

  private:
    void resize();
    QColor color_;
    qreal diameter_ = 0;
    qreal blur_ = 40;
};

}  // namespace velmora
