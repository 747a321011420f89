#pragma once
// The commands the app sends to the extension and their replies. Message types: no equality or
// hashing. A command is an enumeration with payload: read `value` with std::visit, or with
// `as<FilterCommand::SetDNS>()`; make one as FilterCommand{FilterCommand::ClearHistory{}}.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/DNS.hpp"
#include "model/FirewallRule.hpp"
#include "model/FlowVocabulary.hpp"
#include "model/NetworkProfile.hpp"
#include "model/Policy.hpp"
#include "model/Reflection.hpp"
#include "model/RuleParts.hpp"
#include "model/Settings.hpp"
#include "model/UUID.hpp"

namespace velmora {

// The cases of FilterCommand (declared outside it so that each is complete, with its default
// member values, before the variant of them is formed).
namespace commands {

struct SetSettings {
    FirewallSettings settings{};
    VELMORA_CASE("setSettings")
    VELMORA_FIELD_LIST(reflect::field("_0", &SetSettings::settings))
};
// Adds the rule, or replaces the rule with the same id.
struct UpsertRule {
    FirewallRule rule{};
    VELMORA_CASE("upsertRule")
    VELMORA_FIELD_LIST(reflect::field("_0", &UpsertRule::rule))
};
struct DeleteRule {
    UUID id{};
    VELMORA_CASE("deleteRule")
    VELMORA_FIELD_LIST(reflect::field("_0", &DeleteRule::id))
};
struct ReplaceRules {
    std::vector<FirewallRule> rules{};
    RuleProvenance provenance = RuleProvenance::imported;
    VELMORA_CASE("replaceRules")
    VELMORA_FIELD_LIST(reflect::field("_0", &ReplaceRules::rules),
                       reflect::field("provenance", &ReplaceRules::provenance))
};
using ResetToDefaults = reflect::EmptyCase<"resetToDefaults">;
using RestoreConnectivity = reflect::EmptyCase<"restoreConnectivity">;
// An app-wide permission for one direction; an absent action drops it.
struct SetAppPermission {
    std::string appKey{};
    std::string appName{};
    std::string appPath{};
    FlowDirection direction = FlowDirection::outbound;
    std::optional<RuleAction> action{};
    VELMORA_CASE("setAppPermission")
    VELMORA_FIELDS(SetAppPermission, appKey, appName, appPath, direction, action)
};
struct MarkReviewed {
    std::string appKey{};
    VELMORA_CASE("markReviewed")
    VELMORA_FIELDS(MarkReviewed, appKey)
};
struct TrustChangedApp {
    std::string appKey{};
    VELMORA_CASE("trustChangedApp")
    VELMORA_FIELDS(TrustChangedApp, appKey)
};
using ClearHistory = reflect::EmptyCase<"clearHistory">;
// The VPN client's own report of its state, relayed by the app.
struct VPNHint {
    std::string state{};
    std::optional<std::string> proto{};
    std::optional<std::string> server{};
    VELMORA_CASE("vpnHint")
    VELMORA_FIELDS(VPNHint, state, proto, server)
};
struct SetDNS {
    DNSSettings dns{};
    VELMORA_CASE("setDNS")
    VELMORA_FIELD_LIST(reflect::field("_0", &SetDNS::dns))
};
struct SetProfiles {
    std::vector<NetworkProfile> profiles{};
    bool profilesEnabled = true;
    std::string newNetworkProfile{};
    VELMORA_CASE("setProfiles")
    VELMORA_FIELD_LIST(reflect::field("_0", &SetProfiles::profiles),
                       reflect::field("profilesEnabled", &SetProfiles::profilesEnabled),
                       reflect::field("newNetworkProfile", &SetProfiles::newNetworkProfile))
};
struct AssignNetwork {
    std::string id{};  // a known network's id
    std::string profileID{};
    std::optional<std::string> name{};
    VELMORA_CASE("assignNetwork")
    VELMORA_FIELDS(AssignNetwork, id, profileID, name)
};
struct ForgetNetwork {
    std::string id{};
    VELMORA_CASE("forgetNetwork")
    VELMORA_FIELDS(ForgetNetwork, id)
};
// The physical network the app sees; here the gateway's hardware address is required text.
struct NetworkHint {
    std::string gatewayIP{};
    std::string gatewayMAC{};
    std::string interfaceName{};
    bool isWiFi = false;
    VELMORA_CASE("networkHint")
    VELMORA_FIELDS(NetworkHint, gatewayIP, gatewayMAC, interfaceName, isWiFi)
};

}  // namespace commands

struct FilterCommand {
    using SetSettings = commands::SetSettings;
    using UpsertRule = commands::UpsertRule;
    using DeleteRule = commands::DeleteRule;
    using ReplaceRules = commands::ReplaceRules;
    using ResetToDefaults = commands::ResetToDefaults;
    using RestoreConnectivity = commands::RestoreConnectivity;
    using SetAppPermission = commands::SetAppPermission;
    using MarkReviewed = commands::MarkReviewed;
    using TrustChangedApp = commands::TrustChangedApp;
    using ClearHistory = commands::ClearHistory;
    using VPNHint = commands::VPNHint;
    using SetDNS = commands::SetDNS;
    using SetProfiles = commands::SetProfiles;
    using AssignNetwork = commands::AssignNetwork;
    using ForgetNetwork = commands::ForgetNetwork;
    using NetworkHint = commands::NetworkHint;

    std::variant<SetSettings, UpsertRule, DeleteRule, ReplaceRules, ResetToDefaults,
                 RestoreConnectivity, SetAppPermission, MarkReviewed, TrustChangedApp, ClearHistory,
                 VPNHint, SetDNS, SetProfiles, AssignNetwork, ForgetNetwork, NetworkHint>
        value;

    VELMORA_PAYLOAD_ENUM
};

struct CommandResult {
    bool ok = false;
    std::optional<std::string> message{};  // user-facing text about the outcome
    std::optional<Policy> policy{};        // the whole policy after the command

    VELMORA_FIELDS(CommandResult, ok, message, policy)
};

}  // namespace velmora
