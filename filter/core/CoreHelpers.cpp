// Small operations that several paths of the core share: counter roll-over, the effective
// policy, the learned host table, the route of a connection and putting a record live. All
// run with the core lock held.

#include <algorithm>

#include "filter/core/EffectivePolicy.hpp"
#include "filter/core/FirewallCore.hpp"
#include "filter/engine/HostNames.hpp"
#include "filter/engine/IPAddress.hpp"
#include "filter/engine/TunnelInterfaces.hpp"

namespace velmora {

namespace {

// The most addresses the learned host table keeps.
constexpr std::size_t kHostTableCapacity = 4096;

// The stored policy's profile for the network, when profiles apply at all.
std::optional<NetworkProfile> activeProfile(const Policy& stored,
                                            const std::optional<std::string>& profileID) {
    if (!stored.profilesEnabled) return std::nullopt;
    return stored.profile(profileID);
}

Policy withOverrides(const Policy& stored, const std::optional<NetworkProfile>& profile) {
    Policy copy = stored;
    if (profile) {
        if (profile->killSwitch) copy.settings.killSwitch = *profile->killSwitch;
        if (profile->newAppMode) copy.settings.newAppMode = *profile->newAppMode;
        if (profile->dnsFiltering) copy.dns.enabled = *profile->dnsFiltering;
    }
    return copy;
}

}  // namespace

std::vector<FirewallCore::Effective::ListEntry> FirewallCore::Effective::normalised(
    const std::vector<DomainEntry>& entries) {
    std::vector<ListEntry> list;
    list.reserve(entries.size());
    for (const auto& entry : entries) list.push_back({normalizeHost(entry.domain), entry.expires});
    return list;
}

void FirewallCore::rollCountersIfNewDay(Date moment) {
    // Working out the local day reads the time zone, so the end of the counters' day is kept
    // and a moment inside the day is recognised by two comparisons (every flow and query).
    if (countersDay.start != counters.dayStart) {
        countersDay.start = counters.dayStart;
        countersDay.end = startOfLocalDay(counters.dayStart + 30 * 3600.0);  // days are 23-25 h
    }
    if (moment >= countersDay.start && moment < countersDay.end) return;
    if (startOfLocalDay(moment) == counters.dayStart) return;
    counters = Counters::freshDay(moment);
}

Policy FirewallCore::effectivePolicy() const {
    return withOverrides(policy, activeProfile(policy, network.profileID));
}

void FirewallCore::policyChanged() {
    ++policyGeneration;
}

const FirewallCore::Effective& FirewallCore::effective() {
    if (!effectiveCache || effectiveCache->generation != policyGeneration ||
        effectiveCache->profileID != network.profileID) {
        auto built = std::make_shared<Effective>();
        built->generation = policyGeneration;
        built->profileID = network.profileID;
        built->profile = activeProfile(policy, network.profileID);
        built->policy = withOverrides(policy, built->profile);
        built->prepared = PreparedPolicy(built->policy.rules);
        built->allowList = Effective::normalised(built->policy.dns.allowList);
        built->blockList = Effective::normalised(built->policy.dns.blockList);
        effectiveCache = std::move(built);
    }
    return *effectiveCache;
}

void FirewallCore::rememberHost(const std::string& address, const std::string& host) {
    auto found = hostCache.find(address);
    if (found != hostCache.end()) {
        found->second = host;  // a relearned address keeps its place in the order
        return;
    }
    hostCache.emplace(address, host);
    hostOrder.push_back(address);
    if (hostOrder.size() > kHostTableCapacity) {
        hostCache.erase(hostOrder.front());
        hostOrder.pop_front();
    }
}

RouteKind FirewallCore::route(const std::optional<std::string>& localAddress) const {
    if (!localAddress) return RouteKind::unknown;
    auto local = IPAddress::parse(*localAddress);
    if (!local || local->scope() == NetScope::unknown) return RouteKind::unknown;
    if (vpn.state == VPNLinkState::connected) {
        for (const auto& text : VPNMonitor::tunnelInterfaceAddresses(iface)) {
            auto address = IPAddress::parse(text);
            if (address && *address == *local) return RouteKind::tunnel;
        }
    }
    for (const auto& [name, addresses] : iface.addressesByInterface) {
        if (isTunnelOrLoopbackInterfaceName(name)) continue;
        for (const auto& text : addresses) {
            auto address = IPAddress::parse(text);
            if (address && *address == *local) return RouteKind::direct;
        }
    }
    return RouteKind::unknown;
}

void FirewallCore::putLive(ConnectionRecord record) {
    const UUID id = record.id;
    live.insert_or_assign(id, std::move(record));
    dirtyIDs.insert(id);
}

bool FirewallCore::closeRecord(ConnectionRecord& record, Date at) {
    if (record.closedAt) return false;
    record.closedAt = at;
    events->enqueue(record);
    return true;
}

}  // namespace velmora
