#pragma once
// Network profiles, the networks met so far, and the current network's status.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Date.hpp"
#include "model/Reflection.hpp"
#include "model/Settings.hpp"

namespace velmora {

// Handling of incoming connections while a profile is active.
VELMORA_ENUM(InboundPolicy, rules, localOnly, blockAll)

// "Follow my rules", "Local network only", "Block all".
std::string_view label(InboundPolicy inbound);

struct NetworkProfile {
    std::string id{};  // the profile's identity
    std::string name{};
    InboundPolicy inbound = InboundPolicy::rules;
    bool allowLocalNetwork = true;
    // Overrides of the global settings while the profile is active; absent leaves them in force.
    std::optional<KillSwitchMode> killSwitch{};
    std::optional<NewAppMode> newAppMode{};
    std::optional<bool> dnsFiltering{};

    // Home, Work and Public, in that order; made once per process.
    static const std::vector<NetworkProfile>& builtIns();

    VELMORA_FIELDS(NetworkProfile, id, name, inbound, allowLocalNetwork, killSwitch, newAppMode,
                   dnsFiltering)
    VELMORA_VALUE_EQUALITY(NetworkProfile)
};

// One physical network met so far, identified by its fingerprint `id`.
struct KnownNetwork {
    std::string id{};
    std::string name{};
    bool isWiFi = false;
    std::string gatewayIP{};
    std::string profileID{};
    bool chosenByUser = false;  // false while the profile was assigned automatically
    Date firstSeen{};
    Date lastSeen{};

    VELMORA_FIELDS(KnownNetwork, id, name, isWiFi, gatewayIP, profileID, chosenByUser, firstSeen,
                   lastSeen)
    VELMORA_VALUE_EQUALITY(KnownNetwork)
};

// Which network the extension believes it is on; a default value is the state before any
// network is identified.
struct NetworkStatus {
    std::optional<std::string> fingerprint{};
    std::optional<std::string> interfaceName{};
    bool isWiFi = false;
    std::optional<std::string> gatewayIP{};
    std::optional<std::string> networkName{};
    std::optional<std::string> profileID{};
    bool isNew = false;

    VELMORA_FIELDS(NetworkStatus, fingerprint, interfaceName, isWiFi, gatewayIP, networkName,
                   profileID, isNew)
    VELMORA_VALUE_EQUALITY(NetworkStatus)
};

}  // namespace velmora
