#pragma once
// The app's mirror of the filtering service: a full snapshot replaces it, and each live delta
// is merged into it, touching only what the delta carries. The merge also gathers the byte
// counts for the throughput chart and tells the notifier about blocked connections, new and
// changed apps and new networks.

#include <cstdint>
#include <functional>
#include <optional>

#include "app/core/AppState.hpp"
#include "app/core/Throughput.hpp"
#include "model/Snapshot.hpp"

namespace velmora {

// A set of model fields, for telling observers what a step changed.
class FieldSet {
  public:
    void add(ModelField field) { bits_ |= bit(field); }
    bool contains(ModelField field) const { return (bits_ & bit(field)) != 0; }
    bool empty() const { return bits_ == 0; }
    template <class F>
    void forEach(F&& f) const {
        for (int i = 0; i <= static_cast<int>(ModelField::handoffs); ++i) {
            if (bits_ & (1u << i)) f(static_cast<ModelField>(i));
        }
    }

  private:
    static std::uint32_t bit(ModelField field) { return 1u << static_cast<int>(field); }
    std::uint32_t bits_ = 0;
};

// What the merge tells the notifier; each may be left empty.
struct MirrorNotices {
    // A record that is new or whose verdict changed (the notifier acts on blocked ones).
    std::function<void(const ConnectionRecord&)> connectionDecided;
    // An app that now needs review, with the new-app mode that applies on the current network.
    std::function<void(const AppProfile&, NewAppMode)> newApp;
    std::function<void(const AppProfile&)> appChanged;
    // A network met for the first time, with the profile the service chose for it.
    std::function<void(const NetworkStatus&, const std::optional<NetworkProfile>&)> newNetwork;
    // The VPN came up: the kill-switch notice may be posted again at its next loss.
    std::function<void()> vpnConnected;
};

// Replaces every mirrored field with the snapshot's (the DNS events as they come, unbounded).
FieldSet applySnapshot(AppState& state, FilterSnapshot snapshot);
// Merges one delta; the accumulators gain the byte counts that grew.
FieldSet mergeDelta(AppState& state, const LiveDelta& delta, ThroughputWindow& throughput,
                    const MirrorNotices& notices);

}  // namespace velmora
