#pragma once
// The check of one rule before it is stored or used.

#include <optional>
#include <string>

#include "model/FirewallRule.hpp"

namespace velmora {

// The first problem of the rule as a sentence for the user, or nothing when it is valid.
std::optional<std::string> validate(const FirewallRule& rule);

}  // namespace velmora
