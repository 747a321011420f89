#pragma once
// The full observable state of the extension, and the incremental update pushed about once a
// second. Message types: coded to and from JSON, no equality or hashing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/ConnectionRecord.hpp"
#include "model/DNS.hpp"
#include "model/Date.hpp"
#include "model/NetworkProfile.hpp"
#include "model/ObservedState.hpp"
#include "model/Policy.hpp"
#include "model/Reflection.hpp"
#include "model/UUID.hpp"

namespace velmora {

struct FilterSnapshot {
    std::string extensionVersion{};
    Date startedAt{};
    ProviderHealth health = ProviderHealth::running;
    Policy policy{};
    VPNStatus vpn{};
    Counters counters{};
    std::vector<ConnectionRecord> connections{};
    std::vector<AppProfile> apps{};
    std::vector<VelmoraComponent> velmoraComponents{};
    std::int64_t pendingPrompts = 0;
    NetworkStatus network{};
    DNSStatus dns{};
    std::vector<DNSEvent> dnsEvents{};

    VELMORA_FIELDS(FilterSnapshot, extensionVersion, startedAt, health, policy, vpn, counters,
                   connections, apps, velmoraComponents, pendingPrompts, network, dns, dnsEvents)
};

// An absent optional means "unchanged since the previous delta", not "empty".
struct LiveDelta {
    std::vector<ConnectionRecord> updated{};
    std::vector<UUID> removed{};
    Counters counters{};
    VPNStatus vpn{};
    std::vector<AppProfile> appsChanged{};
    std::optional<std::vector<VelmoraComponent>> velmoraComponents{};
    std::optional<Policy> policy{};
    std::optional<NetworkStatus> network{};
    std::optional<DNSStatus> dns{};
    std::optional<std::vector<DNSEvent>> dnsEvents{};

    VELMORA_FIELDS(LiveDelta, updated, removed, counters, vpn, appsChanged, velmoraComponents,
                   policy, network, dns, dnsEvents)
};

}  // namespace velmora
