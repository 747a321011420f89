#pragma once
// One allow, block or ask rule, with its defaults and derived values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Date.hpp"
#include "model/Reflection.hpp"
#include "model/RuleParts.hpp"
#include "model/UUID.hpp"

namespace velmora {

struct FirewallRule {
    UUID id = UUID::random();
    std::optional<std::string> appKey{};  // absent: every app
    std::optional<std::string> appName{};
    std::optional<std::string> appPath{};
    std::optional<std::string> appCDHash{};
    RuleDirection direction = RuleDirection::outbound;
    RemoteMatch remote = RemoteMatch::any();
    PortMatch port = PortMatch::any();
    RuleProtocol proto = RuleProtocol::any;
    RuleAction action = RuleAction::block;
    bool enabled = true;
    std::optional<Date> expires{};  // present: a temporary rule
    std::string note{};
    RuleProvenance provenance = RuleProvenance::user;
    Date created = Date::now();
    Date modified = created;
    std::optional<std::vector<std::string>> profileIDs{};

    // True exactly when `expires` is present, past or future.
    bool isTemporary() const { return expires.has_value(); }
    // How narrowly the rule is drawn, 0 to 16.
    std::int64_t specificity() const;
    // One line such as "Block Safari · outbound · to *.example.com · port 443 · TCP".
    std::string summary() const;

    VELMORA_FIELDS(FirewallRule, id, appKey, appName, appPath, appCDHash, direction, remote, port,
                   proto, action, enabled, expires, note, provenance, created, modified, profileIDs)
    VELMORA_VALUE_EQUALITY(FirewallRule)
};

}  // namespace velmora
