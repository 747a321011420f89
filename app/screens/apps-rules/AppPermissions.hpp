#pragma once
// The app detail's Permissions card: one app-wide choice per direction between the default
// for new apps and allow, ask or block, the rows' titles and explanations, and the footnote
// that names the new-app mode the service holds.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/FlowVocabulary.hpp"
#include "model/RuleParts.hpp"
#include "model/Settings.hpp"

namespace velmora {

struct PermissionOption {
    std::optional<RuleAction> value;  // none: the default for new apps
    std::string_view title;
};
// "Default", "Allow", "Ask", "Block", in this order.
const std::array<PermissionOption, 4>& permissionOptions();

struct PermissionRowTexts {
    FlowDirection direction;
    std::string_view title;
    std::string_view explanation;
};
// Outbound, then inbound.
const std::array<PermissionRowTexts, 2>& permissionRows();

// "Allow and tell me", "Ask me", "Block until I allow".
std::string_view newAppModeLabel(NewAppMode mode);
// "Default follows Settings › New apps (Ask me). More precise rules, …, are in Rules."
std::string permissionsFootnote(NewAppMode mode);

}  // namespace velmora
