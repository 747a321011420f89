#pragma once
// Conversions from the design tokens to the Qt types that the Quick items and QML read.
#include <QColor>
#include <QDateTime>
#include <QEasingCurve>
#include <QFont>
#include <QString>
#include <string_view>

#include "app/design/VLColor.hpp"
#include "app/design/VLTextStyle.hpp"
#include "app/design/VLTheme.hpp"
#include "model/Date.hpp"

namespace velmora {

inline QColor toQColor(const VLRgba& c) {
    return QColor::fromRgbF(float(c.red()), float(c.green()), float(c.blue()), float(c.opacity));
}

// Where the module's files lie in the resources: under the default QML import path.
inline QString designResource(const char* path) {
    return QStringLiteral(":/qt-project.org/imports/Velmora/Design/") + QLatin1String(path);
}

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline Date toModelDate(const QDateTime& date) {
    return Date{static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0};
}

inline std::string toStd(const QString& text) {
    return text.toStdString();
}

// The CSS-like weights of the scale are Qt's own weight values.
inline int toQtWeight(VLFontWeight weight) {
    return static_cast<int>(weight);
}

// The style as a font: family, size and weight, with no tracking or capitals.
QFont toQFont(const VLTextStyle& style);

// Qt Quick has no spring: the glass style's near-critically damped spring becomes a cubic
// ease-out over its response time, which settles the same way without overshoot.
inline QEasingCurve::Type toEasing(const VLAnimation& a) {
    switch (a.kind) {
        case VLAnimation::Kind::spring:
            return QEasingCurve::OutCubic;
        case VLAnimation::Kind::easeOut:
            return QEasingCurve::OutQuad;
        case VLAnimation::Kind::easeInOut:
            return QEasingCurve::InOutQuad;
    }
    return QEasingCurve::OutQuad;
}

inline int toMilliseconds(const VLAnimation& a) {
    return static_cast<int>(a.durationSeconds * 1000 + 0.5);
}

}  // namespace velmora
