#pragma once
// The shared model's values as QML sees them and back: every value travels as its JSON form
// (objects as maps, arrays as lists, dates as seconds since 1970, enumerations as their case
// names), so QML reads the same field names the JSON has.

#include <QJsonDocument>
#include <QString>
#include <QVariant>
#include <optional>
#include <string>

#include "model/Json.hpp"

namespace velmora {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class T>
QVariant toVariant(const T& value) {
    const auto text = json::tryEncode(value);
    if (!text) return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(*text)).toVariant();
}

// Nothing when the map does not read as a T.
template <class T>
std::optional<T> fromVariant(const QVariant& value) {
    const QByteArray text = QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
    if (text.isEmpty()) return std::nullopt;
    return json::tryDecode<T>(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

}  // namespace velmora
