#pragma once
// Which rules apply to a flow and in which order matching rules are tried.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/FirewallRule.hpp"
#include "model/FlowVocabulary.hpp"
#include "model/NetworkProfile.hpp"
#include "model/RuleParts.hpp"

namespace velmora {

struct FlowFacts;
struct EngineContext;

// The parts of the candidate test that need neither the rule's app nor its destination.
bool directionMatches(RuleDirection rule, FlowDirection flow);
bool protocolMatches(RuleProtocol rule, FlowProtocol flow);
// The port of an outbound flow is its remote port, of an inbound flow its local port.
bool portMatches(const PortMatch& rule, const FlowFacts& facts);
// No profile list, an empty one, or one that holds the active profile's id.
bool profilesMatch(const std::optional<std::vector<std::string>>& profileIDs,
                   const NetworkProfile* active);
// Local means the local network, multicast or this machine.
bool isLocalScope(NetScope scope);

// Whether the rule's destination matches the flow: names against the reported host, addresses
// and ranges against the remote address.
bool remoteMatches(const RemoteMatch& remote, const FlowFacts& facts);

// The full candidate test: enabled, not expired at `context.now`, app, profile, direction,
// protocol, port and destination, the cheap tests first.
bool isCandidate(const FirewallRule& rule, const FlowFacts& facts, const EngineContext& context);

// 2 for block, 1 for ask, 0 for allow.
int actionRank(RuleAction action);

// The temporary order: the most recently changed rule first.
bool temporaryOrderBefore(const FirewallRule& a, const FirewallRule& b);
// The permanent order: more specific first, then block before ask before allow, then the most
// recently changed first.
bool permanentOrderBefore(const FirewallRule& a, const FirewallRule& b);

// Stable sorts of rule lists in those orders (equal rules keep their order).
void sortTemporary(std::vector<const FirewallRule*>& rules);
void sortPermanent(std::vector<const FirewallRule*>& rules);

}  // namespace velmora
