/*
 * Exposes a style's values to QML as constant properties, read through a pointer rather than
 * copied. Objects come from of(), since the constructor is private, and two calls with the same
 * style return the same object.
 */
#pragma once
// One text style of the scale as QML reads it: `VLText { textStyle: VLTextStyle.caption }`.
#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QObject>
#include <QString>

#include "app/design/VLTextStyle.hpp"

namespace velmora {

class VLTextStyleData : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(qreal size READ size CONSTANT)
    Q_PROPERTY(int weight READ weight CONSTANT)
    Q_PROPERTY(qreal lineHeight READ lineHeight CONSTANT)
    Q_PROPERTY(qreal trackingEm READ trackingEm CONSTANT)
    Q_PROPERTY(bool mono READ mono CONSTANT)
    Q_PROPERTY(bool uppercase READ uppercase CONSTANT)
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(qreal tracking READ tracking CONSTANT)
    Q_PROPERTY(qreal lineSpacing READ lineSpacing CONSTANT)
    Q_PROPERTY(QFont font READ font CONSTANT)

  public:
    // The one shared object of a named style, created on first use.
    static VLTextStyleData* of(const VLTextStyle& style);

    const VLTextStyle& style() const { return *style_; }
    QString name() const { return name_; }
    qreal size() const { return style_->size; }
    int weight() const;
    qreal lineHeight() const { return style_->lineHeight; }
    qreal trackingEm() const { return style_->trackingEm; }
    bool mono() const { return style_->mono; }
    bool uppercase() const { return style_->uppercase; }
    QString family() const;
    qreal tracking() const { return style_->tracking(); }
    qreal lineSpacing() const { return style_->lineSpacing(); }
    QFont font() const;

  private:
    VLTextStyleData(const VLTextStyle* style, QString name);
    // Not owned. The address is also the key of the shared map, so the style has to outlive this
    // object, and a temporary must not be passed to of().
    const VLTextStyle* style_;
    // Empty when the style isn't an entry of VLTextStyle::all().
    QString name_;
};

}  // namespace velmora
