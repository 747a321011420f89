/*
 * Turns option structs into the maps QML reads, in the same order, with the value as text or as a
 * number.
 */
#include "app/screens/history-settings/quick/OptionValues.hpp"

#include <QString>
#include <QVariantMap>

namespace velmora {

QVariantList optionValues(const std::vector<SettingsOption>& options, bool numeric) {
    QVariantList out;
    for (const auto& o : options) {
        const QString value = QString::fromStdString(o.value);
        // With numeric set, "30" becomes the number 30, and text that is no number becomes 0.
        out.append(QVariantMap{{QStringLiteral("value"), numeric ? QVariant(value.toInt())
                                                                 : QVariant(value)},
                               {QStringLiteral("title"), QString::fromStdString(o.title)},
                               {QStringLiteral("detail"), QString::fromStdString(o.detail)},
                               {QStringLiteral("selected"), o.selected}});
    }
    return out;
}

}  // namespace velmora
