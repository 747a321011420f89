#pragma once
// What the extension has observed: the VPN link, today's counters, app profiles, the maker's
// own VPN processes and how the policy was loaded.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/AppIdentity.hpp"
#include "model/Date.hpp"
#include "model/Reflection.hpp"

namespace velmora {

// `otherVPN`: a VPN that is not the maker's is up.
VELMORA_ENUM(VPNLinkState, connected, connecting, disconnected, otherVPN)

// running: the policy was read normally or nothing was stored yet; recoveredFromBackup: the
// backup copy was used; recoveredToDefaults: the defaults were taken while a backup existed.
VELMORA_ENUM(ProviderHealth, running, recoveredFromBackup, recoveredToDefaults)

// A default value: disconnected, every optional absent, no evidence.
struct VPNStatus {
    VPNLinkState state = VPNLinkState::disconnected;
    std::optional<std::string> interface {};
    std::optional<std::string> tunnelAddress{};
    std::optional<std::string> serviceName{};
    std::optional<Date> since{};
    std::optional<std::string> protocolHint{};
    std::optional<std::string> serverHint{};
    std::vector<std::string> evidence{};  // why the state was chosen, in the order found

    VELMORA_FIELDS(VPNStatus, state, interface, tunnelAddress, serviceName, since, protocolHint,
                   serverHint, evidence)
    VELMORA_VALUE_EQUALITY(VPNStatus)
};

// Today's totals. A default value has every count 0 and `dayStart` the local midnight that began
// the current day; freshDay(now) makes the same from a given clock reading.
struct Counters {
    std::int64_t allowedToday = 0;
    std::int64_t blockedToday = 0;
    std::int64_t promptsToday = 0;
    std::int64_t dnsQueriesToday = 0;
    std::int64_t dnsBlockedToday = 0;
    Date dayStart = startOfLocalDay(Date::now());

    static Counters freshDay(Date now) { return Counters{.dayStart = startOfLocalDay(now)}; }

    VELMORA_FIELDS(Counters, allowedToday, blockedToday, promptsToday, dnsQueriesToday,
                   dnsBlockedToday, dayStart)
    VELMORA_VALUE_EQUALITY(Counters)
};

// Everything kept about one app, identified by its identity key.
struct AppProfile {
    AppIdentity identity{};
    Date firstSeen{};
    Date lastSeen{};
    std::int64_t connections = 0;
    std::int64_t blocked = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    bool needsReview = false;
    bool reviewed = false;
    bool identityChanged = false;  // signature or code changed and not accepted yet
    std::optional<std::string> previousSigner{};

    const std::string& key() const { return identity.key; }

    VELMORA_FIELDS(AppProfile, identity, firstSeen, lastSeen, connections, blocked, bytesIn,
                   bytesOut, needsReview, reviewed, identityChanged, previousSigner)
    VELMORA_VALUE_EQUALITY(AppProfile)
};

// One of the maker's own VPN processes seen by the filter, identified by `signingID`.
struct VelmoraComponent {
    std::string signingID{};
    std::string name{};
    Date lastSeen{};
    std::int64_t openFlows = 0;

    VELMORA_FIELDS(VelmoraComponent, signingID, name, lastSeen, openFlows)
    VELMORA_VALUE_EQUALITY(VelmoraComponent)
};

}  // namespace velmora
