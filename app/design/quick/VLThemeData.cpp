/*
 * Converts a theme's colours, names and animation timings into Qt types for QML. of() hands out
 * one object per style and accent pair, and the getters work from the theme copy inside it.
 */
#include "VLThemeData.hpp"

#include <QQmlEngine>
#include <map>
#include <utility>

#include "QtValues.hpp"

namespace velmora {

VLThemeData::VLThemeData(const VLTheme& theme) : theme_(theme) {
    // Without this the QML engine could delete an object that the map in of() still points to.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

VLThemeData* VLThemeData::of(const VLTheme& theme) {
    static std::map<std::pair<VLStyle, VLAccent>, VLThemeData*> shared;
    // Style and accent alone make the key, so equal themes held at different addresses share one
    // object, unlike text styles, which are keyed by address.
    const auto key = std::make_pair(theme.style, theme.accent);
    auto it = shared.find(key);
    if (it != shared.end()) return it->second;
    auto* data = new VLThemeData(theme);
    shared.emplace(key, data);
    return data;
}

QString VLThemeData::style() const {
    return toQString(rawValue(theme_.style));
}
QString VLThemeData::accent() const {
    return toQString(rawValue(theme_.accent));
}
QString VLThemeData::accentName() const {
    return toQString(displayName(theme_.accent));
}
QColor VLThemeData::accentColor() const {
    return toQColor(theme_.accentColor());
}
QColor VLThemeData::cardFill() const {
    return toQColor(theme_.cardFill());
}
QColor VLThemeData::cardStroke() const {
    return toQColor(theme_.cardStroke());
}
QColor VLThemeData::rowSelectedFill() const {
    return toQColor(theme_.rowSelectedFill());
}
QColor VLThemeData::rowSelectedStroke() const {
    return toQColor(theme_.rowSelectedStroke());
}
QColor VLThemeData::sectionRule() const {
    return toQColor(theme_.sectionRule());
}
QColor VLThemeData::rowDivider() const {
    return toQColor(theme_.rowDivider());
}

int VLThemeData::stateAnimationDuration() const {
    return toMilliseconds(theme_.stateAnimation());
}

int VLThemeData::stateAnimationEasing() const {
    return toEasing(theme_.stateAnimation());
}

int VLThemeData::pulseDuration() const {
    const auto pulse = theme_.pulseAnimation();
    // A theme without a pulse gives 0 here; hasPulse() tells the two cases apart.
    return pulse ? toMilliseconds(*pulse) : 0;
}

}  // namespace velmora
