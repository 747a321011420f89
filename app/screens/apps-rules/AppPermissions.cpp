/*
 * Supplies the fixed texts of the permission choices: the options, the two direction rows and the
 * footnote that spells out what "Default" currently means. The tables are built on first use and
 * returned by reference, so callers can keep that reference.
 */
#include "app/screens/apps-rules/AppPermissions.hpp"

namespace velmora {

const std::array<PermissionOption, 4>& permissionOptions() {
    // The first entry holds no action, which sets "Default" apart from an explicit allow; the
    // array order is the order callers receive.
    static const std::array<PermissionOption, 4> options{{{std::nullopt, "Default"},
                                                          {RuleAction::allow, "Allow"},
                                                          {RuleAction::ask, "Ask"},
                                                          {RuleAction::block, "Block"}}};
    return options;
}

const std::array<PermissionRowTexts, 2>& permissionRows() {
    static const std::array<PermissionRowTexts, 2> rows{
        {{FlowDirection::outbound, "Outbound",
          "Connections this app starts, to websites and servers."},
         {FlowDirection::inbound, "Inbound",
          "Connections other devices start to this app, for example sharing or a local "
          "server."}}};
    return rows;
}

std::string_view newAppModeLabel(NewAppMode mode) {
    switch (mode) {
        case NewAppMode::allowAndNotify: return "Allow and tell me";
        case NewAppMode::ask: return "Ask me";
        case NewAppMode::block: return "Block until I allow";
    }
    return "Allow and tell me";
}

// The mode's label is inserted in brackets, so NewAppMode::ask reads "New apps (Ask me)". The text
// is built on each call and follows the mode passed in.
std::string permissionsFootnote(NewAppMode mode) {
    return "Default follows Settings \u203a New apps (" + std::string(newAppModeLabel(mode)) +
           "). More precise rules, for a single destination or port, are in Rules.";
}

}  // namespace velmora
