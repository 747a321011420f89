#pragma once
// A held flow's question to the user and the user's answer. PromptRequest and PromptDecision are
// message types: no equality or hashing.

#include <cstdint>
#include <optional>
#include <string>

#include "model/AppIdentity.hpp"
#include "model/Date.hpp"
#include "model/FlowVocabulary.hpp"
#include "model/Reflection.hpp"
#include "model/RuleParts.hpp"
#include "model/UUID.hpp"

namespace velmora {

// How long an answer holds: `once` saves no rule, the two timed ones a temporary rule of 300 or
// 3,600 seconds, `always` a permanent rule.
VELMORA_ENUM(PromptDuration, once, fiveMinutes, oneHour, always)
VELMORA_ENUM(PromptScope, thisDestination, anyDestination)

struct PromptRequest {
    UUID id{};
    AppIdentity identity{};
    FlowDirection direction = FlowDirection::outbound;
    FlowProtocol proto = FlowProtocol::tcp;
    std::optional<std::string> remoteAddress{};
    std::optional<std::string> remoteHost{};
    std::optional<std::int64_t> remotePort{};
    std::optional<std::int64_t> localPort{};
    NetScope scope = NetScope::unknown;
    std::string reason{};
    bool identityChanged = false;
    Date created{};
    Date deadline{};
    RuleAction fallback = RuleAction::allow;  // `allow` or `block`, never `ask`
    std::int64_t waitingFlows = 1;

    VELMORA_FIELDS(PromptRequest, id, identity, direction, proto, remoteAddress, remoteHost,
                   remotePort, localPort, scope, reason, identityChanged, created, deadline,
                   fallback, waitingFlows)
};

struct PromptDecision {
    UUID promptID{};
    RuleAction action = RuleAction::allow;
    PromptDuration duration = PromptDuration::once;
    PromptScope scope = PromptScope::thisDestination;

    VELMORA_FIELDS(PromptDecision, promptID, action, duration, scope)
};

}  // namespace velmora
