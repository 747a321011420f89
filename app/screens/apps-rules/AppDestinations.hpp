#pragma once
// The rows of the app detail's destination list and their quick rules: what a row says, the
// rule a menu choice makes for that destination, and its sending with the confirmation toast.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/AppModel.hpp"
#include "model/History.hpp"

namespace velmora {

struct DestinationRowTexts {
    std::string destination;
    // "Internet · 3 connections · last 5 min ago"
    std::string subtitle;
    std::optional<std::string> blocked;  // "2 blocked", none at zero
    std::string traffic;                 // "12.3 MB"
    std::string menuLabel;               // "Rule for example.com"
};
DestinationRowTexts destinationRowTexts(const DestinationTotal& destination, Date now);

// The history store's stand-in for a connection with neither host nor address: no rule can
// name it, so it offers no quick rule.
bool offersQuickRule(const DestinationTotal& destination);

struct QuickRuleItem {
    RuleAction action;
    std::string title;  // "Block example.com", "Allow …", "Ask about …"
};
std::array<QuickRuleItem, 3> quickRuleItems(const DestinationTotal& destination);

// A new rule for this app and destination only: an ip rule when the destination is its
// address, a host rule otherwise; in the destination's direction; made at `now`.
FirewallRule quickRule(const AppProfile& profile, const DestinationTotal& destination,
                       RuleAction action, Date now);
// "Block Firefox → example.com"; "Ask", not "Ask about".
std::string quickRuleToast(const AppProfile& profile, const DestinationTotal& destination,
                           RuleAction action);
// Sends the quick rule quietly and confirms a success with a toast; false (nothing sent) for
// a destination that offers no quick rule.
bool sendQuickRule(AppModel& model, const AppProfile& profile,
                   const DestinationTotal& destination, RuleAction action);

}  // namespace velmora
