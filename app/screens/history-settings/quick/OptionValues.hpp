#pragma once
// The settings and first-run options as QML reads them: [{value, title, detail, selected}].

#include <QVariantList>
#include <vector>

#include "app/screens/history-settings/SettingsTexts.hpp"

namespace velmora {

// `numeric` turns the values into numbers (the history retention in days).
QVariantList optionValues(const std::vector<SettingsOption>& options, bool numeric = false);

}  // namespace velmora
