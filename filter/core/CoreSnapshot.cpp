// The whole state for an app that connects, and the changes of each second for the apps that
// are connected: the change markers become one delta, and nothing is sent in a second in
// which none is set.

#include <algorithm>
#include <utility>
#include <vector>

#include "filter/core/FirewallCore.hpp"
#include "platform/base/BundleInfo.hpp"

namespace velmora {

namespace {

constexpr std::size_t kSnapshotConnections = 1500;
constexpr std::size_t kSnapshotApps = 1500;
constexpr std::size_t kUpstreamsShown = 4;

// The `limit` values with the latest `date`, latest first, copied. The dates are read once into
// a list beside the pointers, so that sorting does not go back to the scattered values.
template <class Map, class DateOf>
auto newestFirst(const Map& map, std::size_t limit, DateOf date) {
    using Value = typename Map::mapped_type;
    std::vector<std::pair<Date, const Value*>> order;
    order.reserve(map.size());
    for (const auto& entry : map) order.emplace_back(date(entry.second), &entry.second);
    const auto newer = [](const auto& a, const auto& b) { return a.first > b.first; };
    const std::size_t kept = std::min(limit, order.size());
    const auto cut = order.begin() + static_cast<std::ptrdiff_t>(kept);
    if (kept < order.size()) std::nth_element(order.begin(), cut, order.end(), newer);
    std::sort(order.begin(), cut, newer);
    std::vector<Value> values;
    values.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) values.push_back(*order[i].second);
    return values;
}

std::vector<VelmoraComponent> componentList(
    const std::unordered_map<std::string, VelmoraComponent>& components) {
    std::vector<VelmoraComponent> list;
    list.reserve(components.size());
    for (const auto& [id, component] : components) list.push_back(component);
    return list;
}

}  // namespace

FilterSnapshot FirewallCore::snapshot() {
    const BundleInfo& bundle = mainBundleInfo();
    std::string version = bundle.shortVersion + " (" + bundle.bundleVersion + ")";

    std::lock_guard hold(lock);
    // Built member by member from the fields: a default Counters would read the clock and the
    // time zone for nothing.
    FilterSnapshot snap{.extensionVersion = std::move(version),
                        .startedAt = startedAt,
                        .health = health,
                        .policy = policy,
                        .vpn = vpn,
                        .counters = counters};
    snap.connections = newestFirst(live, kSnapshotConnections,
                                   [](const ConnectionRecord& r) { return r.lastActivity; });
    snap.apps = newestFirst(registry->profiles, kSnapshotApps,
                            [](const AppProfile& p) { return p.lastSeen; });
    snap.velmoraComponents = componentList(components);
    snap.pendingPrompts = static_cast<std::int64_t>(pending.size());
    snap.network = network;
    snap.dns = dnsStatus();
    snap.dnsEvents.reserve(dnsLive.size());
    for (const auto& event : dnsLive) snap.dnsEvents.push_back(*event);
    return snap;
}

// Lock held.
DNSStatus FirewallCore::dnsStatus() const {
    DNSStatus status;
    status.proxyRunning = dnsProxyRunning;
    // The effective policy's DNS switch, without copying the whole policy.
    bool enabled = policy.dns.enabled;
    if (policy.profilesEnabled) {
        if (auto profile = policy.profile(network.profileID); profile && profile->dnsFiltering) {
            enabled = *profile->dnsFiltering;
        }
    }
    status.filtering = dnsProxyRunning && enabled;

    std::vector<std::pair<Date, const std::string*>> used;
    used.reserve(upstreams.size());
    for (const auto& [server, at] : upstreams) used.emplace_back(at, &server);
    const std::size_t shown = std::min(kUpstreamsShown, used.size());
    std::partial_sort(used.begin(), used.begin() + static_cast<std::ptrdiff_t>(shown), used.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < shown; ++i) status.upstream.push_back(*used[i].second);

    status.queriesToday = counters.dnsQueriesToday;
    status.blockedToday = counters.dnsBlockedToday;
    status.lists = dnsLists->installedLists();  // the store's own lock, inside ours
    std::sort(status.lists.begin(), status.lists.end(),
              [](const DNSListInfo& a, const DNSListInfo& b) { return a.id < b.id; });
    return status;
}

void FirewallCore::pushDelta() {
    const std::size_t connected = env.clients->connectedCount();  // before the core lock
    if (auto delta = collectDelta(connected)) env.clients->pushDelta(*delta);
}

std::optional<LiveDelta> FirewallCore::collectDelta(std::size_t connectedApps) {
    std::lock_guard hold(lock);
    const auto emptyLists = [&] {
        dirtyIDs.clear();
        removedIDs.clear();
        dirtyApps.clear();
        dnsNew.clear();
    };
    if (connectedApps == 0) {
        emptyLists();  // the Boolean markers wait for the first app that connects
        return std::nullopt;
    }
    if (dirtyIDs.empty() && removedIDs.empty() && dirtyApps.empty() && dnsNew.empty() &&
        !vpnDirty && !componentsDirty && !policyDirty && !networkDirty && !dnsDirty) {
        return std::nullopt;
    }

    LiveDelta delta{.updated = {}, .removed = removedIDs, .counters = counters};
    delta.updated.reserve(dirtyIDs.size());
    for (const auto& id : dirtyIDs) {
        auto found = live.find(id);
        if (found != live.end()) delta.updated.push_back(found->second);
    }
    delta.vpn = vpn;
    for (const auto& key : dirtyApps) {
        auto found = registry->profiles.find(key);
        if (found != registry->profiles.end()) delta.appsChanged.push_back(found->second);
    }
    if (componentsDirty) delta.velmoraComponents = componentList(components);
    if (policyDirty) delta.policy = policy;
    if (networkDirty) delta.network = network;
    if (dnsDirty) delta.dns = dnsStatus();
    if (!dnsNew.empty()) {
        std::vector<DNSEvent> newEvents;
        newEvents.reserve(dnsNew.size());
        for (const auto& event : dnsNew) newEvents.push_back(*event);
        delta.dnsEvents = std::move(newEvents);
    }

    emptyLists();
    vpnDirty = componentsDirty = policyDirty = networkDirty = dnsDirty = false;
    return delta;
}

}  // namespace velmora
