#pragma once
// Draws one of the app's single-colour icons from the resources, scaled to fit a square of
// `size` points without distortion. A tinted icon takes `color`; an untinted one keeps its own.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

namespace velmora {

class VLIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(VLIconView)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool tinted READ tinted WRITE setTinted NOTIFY tintedChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY iconChanged)
    Q_PROPERTY(QString assetName READ assetName NOTIFY iconChanged)

  public:
    explicit VLIconItem(QQuickItem* parent = nullptr);

    // Icons are named by case name ("lock") or by asset name ("security-lock").
    QString icon() const { return icon_; }
    void setIcon(const QString& icon);
    qreal size() const { return size_; }
    void setSize(qreal size);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    bool tinted() const { return tinted_; }
    void setTinted(bool tinted);
    bool valid() const { return !assetName_.isEmpty(); }
    QString assetName() const { return assetName_; }

    void paint(QPainter* painter) override;

    // The resource path of an asset's drawing.
    static QString resourcePath(const QString& assetName);

  signals:
    void iconChanged();
    void sizeChanged();
    void colorChanged();
    void tintedChanged();

  private:
    QString icon_;
    QString assetName_;
    qreal size_ = 22;
    QColor color_ = QColor(0xEC, 0xEF, 0xF4);
    bool tinted_ = true;
};

}  // namespace velmora
