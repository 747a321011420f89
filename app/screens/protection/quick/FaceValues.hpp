/*
 * Turns the UTF-8 strings, optionals, tones and row structs of the protection texts into the
 * QString, QVariant and list values that QML can bind to.
 */
#pragma once
// Small conversions the protection screens' faces share: texts, tones and data rows as QML
// reads them.

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <string>
#include <vector>

#include "QuickAppModel.hpp"
#include "app/screens/protection/DNSTexts.hpp"
#include "app/screens/protection/NetworksTexts.hpp"

namespace velmora::protection {

inline QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// No text becomes an invalid QVariant, which QML sees as undefined, so it stays distinct from an
// empty string.
inline QVariant optionalText(const std::optional<std::string>& text) {
    return text ? QVariant(qstr(*text)) : QVariant();
}
inline QString toneName(Tone tone) {
    return qstr(caseName(tone));
}

inline QVariantList dataRows(const std::vector<DataRowText>& rows) {
    QVariantList out;
    for (const DataRowText& row : rows) {
        QVariantMap map{{"label", qstr(row.label)}, {"value", qstr(row.value)}};
        // The key is left out when the row has no tone, so QML reads undefined there.
        if (row.tone) map.insert("tone", toneName(*row.tone));
        out << map;
    }
    return out;
}

inline QVariantList choices(const std::vector<Choice>& list) {
    QVariantList out;
    for (const Choice& c : list)
        out << QVariantMap{{"value", qstr(c.value)}, {"title", qstr(c.title)}};
    return out;
}

}  // namespace velmora::protection
