#pragma once
// Pure functions of the flow and DNS paths: the facts of a flow, counting a decision for an
// app, recognising the maker's components, and the DNS name matching and list labels.

#include <optional>
#include <string>
#include <string_view>

#include "filter/engine/Engine.hpp"
#include "model/AppIdentity.hpp"
#include "model/ObservedState.hpp"
#include "model/Prompt.hpp"
#include "platform/flows/FilterFlow.hpp"

namespace velmora {

// A flow's audit token as the identity resolver takes it, without a copy: its bytes, empty for
// an absent token (the kernel's).
std::string_view auditTokenBytes(const std::optional<Bytes>& token);

// The engine's facts of a socket flow: endpoints, reported host, ports, protocol, direction
// and scope. A host learned from DNS is not part of them.
FlowFacts endpointFacts(const FilterFlow& flow, const AppIdentity& identity);

// One more connection for the app's profile (and one more blocked, for a block), and the
// review flag for a new app the engine marked for review.
void countDecision(const Decision& decision, AppProfile& profile);

// An app extension or system extension by its executable's path.
bool isExtensionPath(std::string_view path);
// The name shown for one of the maker's VPN components.
std::string componentName(const AppIdentity& identity);
// The maker's team, a store or developer signature, a signing identifier, and not the
// firewall's own app or extension.
bool isMakerComponent(const AppIdentity& identity);

// Whether an answer (or its absence, with the prompt's fallback) drops the held flows.
bool blocksOnAnswer(const std::optional<PromptDecision>& decision, RuleAction fallback);

// "Ads and trackers", "Malware and phishing", "Telemetry"; any other id is its own label.
std::string blocklistLabel(std::string_view listID);

}  // namespace velmora
