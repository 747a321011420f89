/*
 * Turns a text style constant into a QFont and into a shared QObject that QML can read. The object
 * keeps a pointer to the style and works out weight, family and font from it on request.
 */
#include "VLTextStyleData.hpp"

#include <QQmlEngine>
#include <map>

#include "QtValues.hpp"

namespace velmora {

QFont toQFont(const VLTextStyle& style) {
    QFont font(toQString(style.family()));
    font.setPixelSize(static_cast<int>(style.size));
    font.setWeight(static_cast<QFont::Weight>(toQtWeight(style.weight)));
    if (style.mono) font.setStyleHint(QFont::Monospace);
    return font;
}

VLTextStyleData::VLTextStyleData(const VLTextStyle* style, QString name)
    : style_(style), name_(std::move(name)) {
    // The objects live in a static map, so the QML engine must not garbage-collect them when a
    // property hands one out.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

VLTextStyleData* VLTextStyleData::of(const VLTextStyle& style) {
    // Shared for the life of the process, like the style constants themselves.
    static std::map<const VLTextStyle*, VLTextStyleData*> shared;
    auto it = shared.find(&style);
    if (it != shared.end()) return it->second;
    QString name;
    // Styles are matched by address, so one that isn't in the list keeps an empty name.
    for (const auto& named : VLTextStyle::all())
        if (named.style == &style) name = toQString(named.name);
    auto* data = new VLTextStyleData(&style, name);
    shared.emplace(&style, data);
    return data;
}

int VLTextStyleData::weight() const {
    return toQtWeight(style_->weight);
}

QString VLTextStyleData::family() const {
    return toQString(style_->family());
}

QFont VLTextStyleData::font() const {
    return toQFont(*style_);
}

}  // namespace velmora
