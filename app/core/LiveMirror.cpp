/*
 * Keeps AppState in step with the filtering service. applySnapshot overwrites the mirrored fields
 * and reports them all as changed, without sending notices. mergeDelta applies one delta in a
 * fixed order and reports the fields it touched. Where byte growth or a notice depends on the
 * difference between old and new, the held value is read before it is overwritten.
 */
#include "app/core/LiveMirror.hpp"

#include <unordered_set>

#include "app/core/DerivedViews.hpp"

namespace velmora {
namespace {

// Calling an empty std::function throws std::bad_function_call, so a notice left unset is skipped
// here.
template <class F, class... Args>
void tell(const F& notice, Args&&... args) {
    if (notice) notice(std::forward<Args>(args)...);
}

// Updates run before removals, so a connection listed in both still adds its last bytes and can
// send its notice before it is erased.
void mergeConnections(AppState& state, const LiveDelta& delta, ThroughputWindow& throughput,
                      const MirrorNotices& notices) {
    for (const ConnectionRecord& record : delta.updated) {
        auto [slot, isNew] = state.connections.try_emplace(record.id, record);
        // try_emplace has already stored a new record, so its old counts are taken as 0 and its
        // whole total counts as growth. For a held record, going from 1000 to 1500 bytes adds 500;
        // a lower count adds nothing, which also keeps the unsigned subtraction from wrapping.
        const std::uint64_t oldIn = isNew ? 0 : slot->second.bytesIn;
        const std::uint64_t oldOut = isNew ? 0 : slot->second.bytesOut;
        const bool verdictChanged = isNew || slot->second.verdict != record.verdict;
        if (record.bytesIn > oldIn) throughput.pendingDown += record.bytesIn - oldIn;
        if (record.bytesOut > oldOut) throughput.pendingUp += record.bytesOut - oldOut;
        if (!isNew) slot->second = record;
        if (verdictChanged) tell(notices.connectionDecided, slot->second);
    }
    for (const UUID& id : delta.removed) state.connections.erase(id);
}

void mergeApps(AppState& state, const LiveDelta& delta, const MirrorNotices& notices) {
    // New apps are announced with the mode that applies before this delta's own policy.
    const NewAppMode mode = effectiveNewAppMode(state);
    // Notices go out on the change from false to true only. An app that stays in needsReview
    // through several deltas is announced once, while a new app that arrives with the flag set is
    // announced at once.
    for (const AppProfile& profile : delta.appsChanged) {
        auto [slot, isNew] = state.apps.try_emplace(profile.key(), profile);
        const bool neededReview = !isNew && slot->second.needsReview;
        const bool wasChanged = !isNew && slot->second.identityChanged;
        if (!isNew) slot->second = profile;
        if (profile.needsReview && !neededReview) tell(notices.newApp, slot->second, mode);
        if (profile.identityChanged && !wasChanged) tell(notices.appChanged, slot->second);
    }
}

void mergeNetwork(AppState& state, const NetworkStatus& network, const MirrorNotices& notices,
                  FieldSet& changed) {
    if (network == state.network) return;
    // Must be read before the assignment below, which would make both fingerprints equal. A status
    // that changes on the same network is stored but not announced as new.
    const bool fingerprintChanged = network.fingerprint != state.network.fingerprint;
    state.network = network;
    changed.add(ModelField::network);
    if (fingerprintChanged && network.isNew) {
        const auto profile =
            state.policy.profile(network.profileID
                                     ? std::optional<std::string_view>(*network.profileID)
                                     : std::nullopt);
        tell(notices.newNetwork, state.network, profile);
    }
}

void mergeDNSEvents(AppState& state, const std::vector<DNSEvent>& events, FieldSet& changed) {
    if (events.empty()) return;
    std::unordered_set<UUID> held;
    held.reserve(state.dnsEvents.size());
    for (const DNSEvent& event : state.dnsEvents) held.insert(event.id);
    for (const DNSEvent& event : events) {
        // The insert fails for an id already held or seen earlier in this batch, so each incoming
        // event is appended at most once.
        if (held.insert(event.id).second) state.dnsEvents.push_back(event);
    }
    // Drops from the front, where the earliest appended events are: three over the limit removes
    // the first three. This also trims a longer list left by a snapshot.
    if (state.dnsEvents.size() > kDNSEventLimit) {
        state.dnsEvents.erase(state.dnsEvents.begin(),
                              state.dnsEvents.end() - static_cast<std::ptrdiff_t>(kDNSEventLimit));
    }
    changed.add(ModelField::dnsEvents);
}

}  // namespace

FieldSet applySnapshot(AppState& state, FilterSnapshot snapshot) {
    state.extensionVersion = std::move(snapshot.extensionVersion);
    state.health = snapshot.health;
    state.policy = std::move(snapshot.policy);
    state.vpn = std::move(snapshot.vpn);
    state.counters = snapshot.counters;
    // A repeated id or app key (the service sends none) keeps the last one.
    state.connections.clear();
    state.connections.reserve(snapshot.connections.size());
    for (ConnectionRecord& record : snapshot.connections) {
        // The key is taken before the record is moved, so it never depends on a moved-from object.
        const UUID id = record.id;
        state.connections.insert_or_assign(id, std::move(record));
    }
    state.apps.clear();
    state.apps.reserve(snapshot.apps.size());
    for (AppProfile& profile : snapshot.apps) {
        std::string key = profile.key();
        state.apps.insert_or_assign(std::move(key), std::move(profile));
    }
    state.components = std::move(snapshot.velmoraComponents);
    state.network = std::move(snapshot.network);
    state.dns = std::move(snapshot.dns);
    state.dnsEvents = std::move(snapshot.dnsEvents);

    FieldSet changed;
    for (ModelField field :
         {ModelField::extensionVersion, ModelField::health, ModelField::policy, ModelField::vpn,
          ModelField::counters, ModelField::connections, ModelField::apps, ModelField::components,
          ModelField::network, ModelField::dns, ModelField::dnsEvents}) {
        changed.add(field);
    }
    return changed;
}

FieldSet mergeDelta(AppState& state, const LiveDelta& delta, ThroughputWindow& throughput,
                    const MirrorNotices& notices) {
    FieldSet changed;
    mergeConnections(state, delta, throughput, notices);
    changed.add(ModelField::connections);
    if (!delta.appsChanged.empty()) {
        mergeApps(state, delta, notices);
        changed.add(ModelField::apps);
    }
    if (delta.counters != state.counters) {
        state.counters = delta.counters;
        changed.add(ModelField::counters);
    }
    if (delta.vpn != state.vpn) {
        state.vpn = delta.vpn;
        changed.add(ModelField::vpn);
        // Reached only when the VPN status differs from the held one, so an identical connected
        // status in later deltas sends nothing.
        if (state.vpn.state == VPNLinkState::connected) tell(notices.vpnConnected);
    }
    if (delta.velmoraComponents) {
        state.components = *delta.velmoraComponents;
        changed.add(ModelField::components);
    }
    // The policy is stored before the network is merged because mergeNetwork looks up the profile
    // in state.policy; a delta that brings both must find the profile in its own policy.
    if (delta.policy) {
        state.policy = *delta.policy;
        changed.add(ModelField::policy);
    }
    if (delta.network) mergeNetwork(state, *delta.network, notices, changed);
    if (delta.dns && *delta.dns != state.dns) {
        state.dns = *delta.dns;
        changed.add(ModelField::dns);
    }
    if (delta.dnsEvents) mergeDNSEvents(state, *delta.dnsEvents, changed);
    return changed;
}

}  // namespace velmora
