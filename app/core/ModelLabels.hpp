#pragma once
// Small texts and values the app adds to the shared model's types: a connection's destination
// and remote end, a protocol's and a scope's label, a network profile's one-line summary, the blank rule the
// rule editor starts from, and the rank by which rules are ordered by action.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/ConnectionRecord.hpp"
#include "model/FirewallRule.hpp"
#include "model/NetworkProfile.hpp"

namespace velmora {

inline constexpr std::string_view kUnknownDestination = "Unknown destination";

// The host when present and not empty, else the address when present and not empty, else
// "Unknown destination". An inferred host is shown like any other.
std::string displayDestination(const ConnectionRecord& record);
// "203.0.113.5:443", "2001:db8::1 · 443", "—:53", or the address alone without a port.
std::string endpointLabel(const ConnectionRecord& record);
// "TCP", "UDP", "Other".
std::string_view label(FlowProtocol proto);
// "Internet", "Local network", "This computer", "Local broadcast", "Unknown".
std::string label(NetScope scope);
// "Incoming: follow my rules · local devices allowed[ · kill switch vpn only]".
std::string summary(const NetworkProfile& profile);
// A new outbound block rule for every app and destination, made at `now`, with a fresh id.
FirewallRule blankRule(Date now);
// A new permanent rule of the user for one app and one destination in one direction (inbound
// for an inbound flow, else outbound), any port and protocol, on every network, made at `now`.
FirewallRule destinationRule(std::string appKey, std::string appName, std::string appPath,
                             FlowDirection direction, RemoteMatch remote, RuleAction action,
                             Date now);
// block 2, ask 1, allow 0: the higher rank comes first.
int sortRank(RuleAction action);

// The destination of a rule made from a record: the host unless inferred, else the address,
// else every destination.
RemoteMatch destinationOf(const ConnectionRecord& record);
// How a rule's destination reads after "Blocked app → ": "*.example.com" for a domain, a host,
// address or range as written, "Any destination", "Local network".
std::string destinationLabel(const RemoteMatch& remote);

}  // namespace velmora
