/*
 * Gives QML constant properties over a copied VLTheme. Objects come from of(), which returns the
 * same pointer for the same style and accent, so a theme change reaches QML as a different object
 * rather than as a change signal on this one. Colours, names and timings are converted in the
 * source file, while radii and flags pass straight through.
 */
#pragma once
// A theme as QML reads it: one shared, immutable object per style and accent, carrying the
// derived members. Components hold it in a property named `theme`.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

#include "VLTextStyleData.hpp"
#include "app/design/VLTheme.hpp"

namespace velmora {

class VLThemeData : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VLThemeData)
    QML_UNCREATABLE("A theme comes from the VLTheme attached property.")
    Q_PROPERTY(QString style READ style CONSTANT)
    Q_PROPERTY(QString accent READ accent CONSTANT)
    Q_PROPERTY(QString accentName READ accentName CONSTANT)
    Q_PROPERTY(bool isGlass READ isGlass CONSTANT)
    Q_PROPERTY(QColor accentColor READ accentColor CONSTANT)
    Q_PROPERTY(qreal radiusPill READ radiusPill CONSTANT)
    Q_PROPERTY(qreal radiusSm READ radiusSm CONSTANT)
    Q_PROPERTY(qreal radiusMd READ radiusMd CONSTANT)
    Q_PROPERTY(qreal radiusLg READ radiusLg CONSTANT)
    Q_PROPERTY(qreal radiusTabBar READ radiusTabBar CONSTANT)
    Q_PROPERTY(QColor cardFill READ cardFill CONSTANT)
    Q_PROPERTY(QColor cardStroke READ cardStroke CONSTANT)
    Q_PROPERTY(QColor rowSelectedFill READ rowSelectedFill CONSTANT)
    Q_PROPERTY(QColor rowSelectedStroke READ rowSelectedStroke CONSTANT)
    Q_PROPERTY(QColor sectionRule READ sectionRule CONSTANT)
    Q_PROPERTY(QColor rowDivider READ rowDivider CONSTANT)
    Q_PROPERTY(velmora::VLTextStyleData* label READ label CONSTANT)
    Q_PROPERTY(int stateAnimationDuration READ stateAnimationDuration CONSTANT)
    Q_PROPERTY(int stateAnimationEasing READ stateAnimationEasing CONSTANT)
    Q_PROPERTY(bool hasPulse READ hasPulse CONSTANT)
    Q_PROPERTY(int pulseDuration READ pulseDuration CONSTANT)

  public:
    // The returned object is kept for the rest of the process and belongs to the shared map, so
    // callers must not delete it.
    static VLThemeData* of(const VLTheme& theme);

    const VLTheme& value() const { return theme_; }
    QString style() const;
    QString accent() const;
    QString accentName() const;
    bool isGlass() const { return theme_.isGlass(); }
    QColor accentColor() const;
    qreal radiusPill() const { return theme_.radiusPill; }
    qreal radiusSm() const { return theme_.radiusSm(); }
    qreal radiusMd() const { return theme_.radiusMd(); }
    qreal radiusLg() const { return theme_.radiusLg(); }
    qreal radiusTabBar() const { return theme_.radiusTabBar(); }
    QColor cardFill() const;
    QColor cardStroke() const;
    QColor rowSelectedFill() const;
    QColor rowSelectedStroke() const;
    QColor sectionRule() const;
    QColor rowDivider() const;
    // The text style object is looked up by address, so theme_.label() has to refer to a lasting
    // style and not to a temporary.
    VLTextStyleData* label() const { return VLTextStyleData::of(theme_.label()); }
    int stateAnimationDuration() const;
    int stateAnimationEasing() const;
    // Tells a missing pulse from one of zero length, since pulseDuration() returns 0 for both.
    bool hasPulse() const { return theme_.pulseAnimation().has_value(); }
    int pulseDuration() const;

  private:
    explicit VLThemeData(const VLTheme& theme);
    // A copy, so the caller's theme may change or go away after of() returns.
    VLTheme theme_;
};

}  // namespace velmora
