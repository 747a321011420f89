#pragma once
// What the decision engine takes and gives: the facts of one flow, the state of the world at
// that moment, and the decision. Shared by the engine and the stages it calls.

#include <cstdint>
#include <optional>
#include <string>

#include "filter/engine/DecisionStage.hpp"
#include "filter/engine/IPAddress.hpp"
#include "model/AppIdentity.hpp"
#include "model/Date.hpp"
#include "model/FlowVocabulary.hpp"
#include "model/NetworkProfile.hpp"
#include "model/Policy.hpp"
#include "model/RuleParts.hpp"
#include "model/UUID.hpp"

namespace velmora {

struct FlowFacts {
    AppIdentity identity{};
    FlowDirection direction = FlowDirection::outbound;
    FlowProtocol proto = FlowProtocol::tcp;
    std::optional<std::string> remoteAddress{};  // IPv4 or IPv6 text
    // `remoteAddress` parsed, where the caller has it parsed already; without it the engine
    // parses the text.
    std::optional<IPAddress> remoteIP{};
    // The host name the system reported for the flow; a host learned from DNS is not given.
    std::optional<std::string> remoteHost{};
    std::optional<std::int64_t> remotePort{};
    std::optional<std::int64_t> localPort{};
    NetScope scope = NetScope::unknown;

    friend bool operator==(const FlowFacts&, const FlowFacts&) = default;
};

struct EngineContext {
    // The effective policy (the active profile's overrides applied). Referred to, not copied:
    // a context is made for every flow and must not outlive the policy.
    const Policy& policy;
    bool tunnelUp = false;         // the VelmoraVPN tunnel is up
    bool identityChanged = false;  // the app's code changed since its rules were made
    Date now{};                    // every time comparison uses this
    // The active network profile, none without one; referred to like the policy.
    const NetworkProfile* profile = nullptr;
    bool blockDNSBypass = false;  // DNS filtering is in force
};

// The profile a context refers to, from an optional one.
inline const NetworkProfile* profileOrNone(const std::optional<NetworkProfile>& profile) {
    return profile ? &*profile : nullptr;
}

struct Decision {
    RuleAction action = RuleAction::allow;
    std::string reason;            // complete British-English sentences
    std::optional<UUID> ruleID{};  // the deciding rule: temporaryRule, rule, identityChanged
    DecisionStage stage = DecisionStage::essential;
    bool markForReview = false;  // identityChanged and newApp only

    friend bool operator==(const Decision&, const Decision&) = default;
};

}  // namespace velmora
