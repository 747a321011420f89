/*
 * Stands in for the connected apps and gives tests direct access to the state inside a
 * FirewallCore. RecordingClients collects pushed deltas under its own mutex until take() empties
 * the list. CoreStateProbe reads and changes the core through with(), which holds the core's lock
 * while one function runs; only savedPolicy() goes another way, through the store and the file on
 * disk. Together they let a test clear the markers, raise chosen ones and compare what is then
 * pushed.
 */
#pragma once
// An app list that records every delta pushed, and a probe into the fields that the commands,
// the VPN and network evaluations, the tick and the push work on (tests and benchmarks).

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "filter/core/FirewallCore.hpp"
#include "model/Json.hpp"
#include "platform/base/Logger.hpp"

namespace velmora {

// Keeps every delta; the number of connected apps is set by the test.
class RecordingClients final : public AppClients {
  public:
    // Atomic, so a test can change it while another thread asks for the count. It starts at 1, as
    // if one app were connected; 0 stands for none.
    std::atomic<std::size_t> connected{1};
    std::size_t connectedCount() const override { return connected.load(); }
    // Prompts are ignored; only deltas are recorded.
    void showPrompt(const PromptRequest&) override {}
    void dismissPrompt(const UUID&) override {}
    void pushDelta(const LiveDelta& delta) override {
        std::lock_guard hold(mutex);
        deltas.push_back(delta);
    }
    std::vector<LiveDelta> take() {
        std::lock_guard hold(mutex);
        // The list is swapped for an empty one under the lock, so each delta is returned once and
        // none is lost between reading and clearing.
        return std::exchange(deltas, {});
    }

  private:
    std::mutex mutex;
    std::vector<LiveDelta> deltas;
};

class CoreStateProbe {
  public:
    explicit CoreStateProbe(FirewallCore& core) : core_(core) {}

    // Runs fn with the core's lock held. The plain auto return type makes the result a copy, so a
    // caller can go on using it after the lock is released.
    template <class F>
    auto with(F&& fn) {
        std::lock_guard hold(core_.lock);
        return fn(core_);
    }
    VPNStatus vpn() {
        return with([](FirewallCore& c) { return c.vpn; });
    }
    NetworkStatus network() {
        return with([](FirewallCore& c) { return c.network; });
    }
    Policy policy() {
        return with([](FirewallCore& c) { return c.policy; });
    }
    bool policyDirty() {
        return with([](FirewallCore& c) { return c.policyDirty; });
    }
    bool vpnDirty() {
        return with([](FirewallCore& c) { return c.vpnDirty; });
    }
    bool networkDirty() {
        return with([](FirewallCore& c) { return c.networkDirty; });
    }
    bool dnsDirty() {
        return with([](FirewallCore& c) { return c.dnsDirty; });
    }
    std::vector<UUID> removedIDs() {
        return with([](FirewallCore& c) { return c.removedIDs; });
    }
    std::size_t liveCount() {
        return with([](FirewallCore& c) { return c.live.size(); });
    }
    bool isLive(const UUID& id) {
        return with([&](FirewallCore& c) { return c.live.contains(id); });
    }
    Date lastPrune() {
        return with([](FirewallCore& c) { return c.lastPrune; });
    }
    void clearMarkers() {
        // Clears the markers in one hold of the lock, so that those seen later come from what
        // happened after this call. The live records and the policy themselves stay as they are.
        with([](FirewallCore& c) {
            c.dirtyIDs.clear();
            c.removedIDs.clear();
            c.dirtyApps.clear();
            c.dnsNew.clear();
            c.vpnDirty = c.componentsDirty = c.policyDirty = c.networkDirty = c.dnsDirty = false;
            return 0;
        });
    }
    void evaluateVPN() {
        // The core's own method is called with the lock already held, as are networkChanged() and
        // putLive() below.
        with([](FirewallCore& c) {
            c.evaluateVPN();
            return 0;
        });
    }
    void setIface(const InterfaceSnapshot& snapshot) {
        // Only stores the snapshot; a test that wants it evaluated has to call networkChanged() or
        // evaluateVPN() itself.
        with([&](FirewallCore& c) {
            c.iface = snapshot;
            return 0;
        });
    }
    void networkChanged(bool force) {
        with([&](FirewallCore& c) {
            c.networkChanged(force);
            return 0;
        });
    }
    void setBridge(const std::string& state, Date at) {
        with([&](FirewallCore& c) {
            // Tests vary just the state and the time; the two values between them are fixed.
            c.bridge = FirewallCore::VPNBridgeHint{state, "wireguard", "ch-zurich", at};
            return 0;
        });
    }
    void setMakerFlows(std::size_t open, std::optional<Date> lastTransport) {
        // Replaces the flows instead of adding to them. With 2 and nullopt the core is left with
        // two flows under random ids and no last transport time.
        with([&](FirewallCore& c) {
            c.velmoraFlows.clear();
            for (std::size_t i = 0; i < open; ++i)
                c.velmoraFlows[UUID::random()] = "net.velmoravpn.tunnel";
            c.lastVelmoraTransport = lastTransport;
            return 0;
        });
    }
    // Raises markers as the flow and DNS paths do: app keys, a record id, one new DNS event
    // and the components flag.
    void markForDelta(const std::vector<std::string>& appKeys, const UUID& recordID,
                      const std::string& dnsName) {
        // The markers are raised in one hold of the lock, so code that takes the same lock sees
        // all of them or none.
        with([&](FirewallCore& c) {
            for (const auto& key : appKeys) c.dirtyApps.insert(key);
            c.dirtyIDs.insert(recordID);
            auto event = std::make_shared<DNSEvent>();
            event->name = dnsName;
            c.dnsNew.push_back(event);
            c.componentsDirty = true;
            return 0;
        });
    }
    void putLive(const ConnectionRecord& record) {
        with([&](FirewallCore& c) {
            c.putLive(record);
            return 0;
        });
    }
    void useUpstream(const std::string& server, Date at) {
        with([&](FirewallCore& c) {
            // A server that is already known gets its time overwritten.
            c.upstreams[server] = at;
            return 0;
        });
    }
    void putProfile(const AppProfile& profile) {
        with([&](FirewallCore& c) {
            // Stored under the key the profile itself reports, so profile() finds it by that key;
            // an earlier profile there is replaced.
            c.registry->profiles[profile.key()] = profile;
            return 0;
        });
    }
    std::optional<AppProfile> profile(const std::string& key) {
        // The return type is spelled out because the two returns below have different types. The
        // profile is copied, so later changes in the registry do not reach the caller.
        return with([&](FirewallCore& c) -> std::optional<AppProfile> {
            auto found = c.registry->profiles.find(key);
            if (found == c.registry->profiles.end()) return std::nullopt;
            return found->second;
        });
    }
    void setDNSProxyRunning(bool running) {
        with([&](FirewallCore& c) {
            c.dnsProxyRunning = running;
            return 0;
        });
    }
    // The policy as the store last wrote it to disk.
    std::optional<Policy> savedPolicy(const std::string& directory) {
        // Pending writes are waited for first, since the file could otherwise still hold an older
        // policy. The core's lock is not taken here, so the wait does not hold up others that need
        // it.
        core_.policyStore->waitUntilWritten();
        std::ifstream file(directory + "/policy.json", std::ios::binary);
        if (!file) return std::nullopt;
        std::stringstream text;
        text << file.rdbuf();
        return json::tryDecode<Policy>(text.str());
    }

  private:
    // Only a reference, so the core has to outlive the probe.
    FirewallCore& core_;
};

}  // namespace velmora
