#pragma once
// Small makers of identities, flows and rules for the engine's tests and benchmark.

#include <string>

#include "filter/engine/Engine.hpp"
#include "model/FirewallRule.hpp"

namespace velmora::testing {

inline constexpr Date kNow{1'800'000'000.0};

inline AppIdentity app(const std::string& name, SignerKind signer = SignerKind::developerID,
                       std::optional<std::string> signingID = std::nullopt,
                       std::optional<std::string> teamID = std::nullopt) {
    AppIdentity id;
    id.key = "key:" + name;
    id.displayName = name;
    id.signingID = std::move(signingID);
    id.teamID = std::move(teamID);
    id.path = "/usr/bin/" + name;
    id.signer = signer;
    return id;
}

// An outbound TCP flow to an internet address on port 443.
inline FlowFacts flow(const AppIdentity& identity, std::optional<std::string> host = "example.com",
                      std::optional<std::string> address = "93.184.216.34") {
    FlowFacts f;
    f.identity = identity;
    f.direction = FlowDirection::outbound;
    f.proto = FlowProtocol::tcp;
    f.remoteHost = std::move(host);
    f.remoteAddress = std::move(address);
    f.remotePort = 443;
    f.localPort = 50000;
    f.scope = NetScope::internet;
    return f;
}

// A permanent user rule for the app made by app(appName) (every app without a name), changed
// `modifiedAgo` seconds before kNow.
inline FirewallRule rule(RuleAction action, std::optional<std::string> appName = std::nullopt,
                         RemoteMatch remote = RemoteMatch::any(), double modifiedAgo = 100) {
    FirewallRule r;
    r.action = action;
    if (appName) r.appKey = "key:" + *appName;
    r.appName = std::move(appName);
    r.direction = RuleDirection::any;
    r.remote = std::move(remote);
    r.created = kNow - 1000;
    r.modified = kNow - modifiedAgo;
    return r;
}

}  // namespace velmora::testing
