#pragma once
// The check of one rule before it is stored or used.

#include <optional>
#include <string>
#include <vector>

#include "model/FirewallRule.hpp"

namespace velmora {

// The first problem of the rule as a sentence for the user, or nothing when it is valid.
std::optional<std::string> validate(const FirewallRule& rule);

// The id of the first rule of `added` whose id a rule of `kept` or an earlier rule of `added`
// already has (in the text form of UUID::string()), or nothing. Rules are edited and deleted
// by id, so a list that is stored whole must not hold one id twice.
std::optional<std::string> firstSharedRuleID(const std::vector<FirewallRule>& kept,
                                             const std::vector<FirewallRule>& added);

}  // namespace velmora
