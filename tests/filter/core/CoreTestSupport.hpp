#pragma once
// A core on the manual dispatcher with a temporary data directory, a fake list of apps, the
// in-memory content-filter host with a provider that forwards to the core, and the in-memory
// code identity layer under the resolver.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "filter/core/EffectivePolicy.hpp"
#include "filter/core/FirewallCore.hpp"
#include "platform/flows/inmemory/InMemoryContentFilter.hpp"
#include "platform/base/ManualDispatcher.hpp"
#include "tests/filter/core/CoreTestApps.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora {

// Records every broadcast; the number of connected apps is set by the test.
class FakeClients final : public AppClients {
  public:
    std::atomic<std::size_t> connected{1};
    // Runs for every prompt shown, as an app that answers at once would (set before use).
    std::function<void(const PromptRequest&)> onShow;

    std::size_t connectedCount() const override { return connected.load(); }
    void showPrompt(const PromptRequest& request) override {
        {
            std::lock_guard hold(mutex);
            shown.push_back(request);
        }
        if (onShow) onShow(request);
    }
    void dismissPrompt(const UUID& promptID) override {
        std::lock_guard hold(mutex);
        dismissed.push_back(promptID);
    }
    void pushDelta(const LiveDelta&) override {
        std::lock_guard hold(mutex);
        ++deltas;
    }
    std::vector<PromptRequest> shownPrompts() const {
        std::lock_guard hold(mutex);
        return shown;
    }
    std::vector<UUID> dismissedPrompts() const {
        std::lock_guard hold(mutex);
        return dismissed;
    }

  private:
    mutable std::mutex mutex;
    std::vector<PromptRequest> shown;
    std::vector<UUID> dismissed;
    int deltas = 0;
};

// Reads and changes the core's fields for tests, each under the core lock.
class FirewallCoreTestAccess {
  public:
    explicit FirewallCoreTestAccess(FirewallCore& core) : core_(core) {}

    std::optional<ConnectionRecord> record(const FlowIdentifier& id) const {
        UUID key;
        key.bytes = id.bytes;
        std::lock_guard hold(core_.lock);
        auto found = core_.live.find(key);
        if (found == core_.live.end()) return std::nullopt;
        return found->second;
    }
    std::size_t liveCount() const {
        std::lock_guard hold(core_.lock);
        return core_.live.size();
    }
    Counters counters() const {
        std::lock_guard hold(core_.lock);
        return core_.counters;
    }
    void setCounters(const Counters& counters) {
        std::lock_guard hold(core_.lock);
        core_.counters = counters;
    }
    Policy policy() const {
        std::lock_guard hold(core_.lock);
        return core_.policy;
    }
    bool policyDirty() const {
        std::lock_guard hold(core_.lock);
        return core_.policyDirty;
    }
    template <class F>
    void editPolicy(F&& edit) {
        std::lock_guard hold(core_.lock);
        edit(core_.policy);
        core_.policyChanged();
    }
    Policy effectivePolicy() const {
        std::lock_guard hold(core_.lock);
        return core_.effectivePolicy();
    }
    void setNetworkProfile(std::optional<std::string> profileID) {
        std::lock_guard hold(core_.lock);
        core_.network.profileID = std::move(profileID);
    }
    void setInterfaces(InterfaceSnapshot snapshot, VPNLinkState state) {
        std::lock_guard hold(core_.lock);
        core_.iface = std::move(snapshot);
        core_.vpn.state = state;
    }
    RouteKind route(std::optional<std::string> localAddress) const {
        std::lock_guard hold(core_.lock);
        return core_.route(localAddress);
    }
    void rememberHost(const std::string& address, const std::string& host) {
        std::lock_guard hold(core_.lock);
        core_.rememberHost(address, host);
    }
    std::optional<std::string> learnedHost(const std::string& address) const {
        std::lock_guard hold(core_.lock);
        auto found = core_.hostCache.find(address);
        if (found == core_.hostCache.end()) return std::nullopt;
        return found->second;
    }
    std::size_t learnedCount() const {
        std::lock_guard hold(core_.lock);
        return core_.hostCache.size();
    }
    void putLive(const ConnectionRecord& record) {
        std::lock_guard hold(core_.lock);
        core_.putLive(record);
    }
    std::size_t dirtyCount() const {
        std::lock_guard hold(core_.lock);
        return core_.dirtyIDs.size();
    }
    void clearDirty() {
        std::lock_guard hold(core_.lock);
        core_.dirtyIDs.clear();
        core_.dirtyApps.clear();
    }
    bool appDirty(const std::string& key) const {
        std::lock_guard hold(core_.lock);
        return core_.dirtyApps.contains(key);
    }
    std::size_t pendingCount() const {
        std::lock_guard hold(core_.lock);
        return core_.pending.size();
    }
    std::optional<AppProfile> profile(const std::string& key) const {
        std::lock_guard hold(core_.lock);
        auto found = core_.registry->profiles.find(key);
        if (found == core_.registry->profiles.end()) return std::nullopt;
        return found->second;
    }
    std::optional<VelmoraComponent> component(const std::string& signingID) const {
        std::lock_guard hold(core_.lock);
        auto found = core_.components.find(signingID);
        if (found == core_.components.end()) return std::nullopt;
        return found->second;
    }
    std::vector<DNSEvent> dnsLive() const {
        std::lock_guard hold(core_.lock);
        std::vector<DNSEvent> events;
        for (const auto& event : core_.dnsLive) events.push_back(*event);
        return events;
    }
    std::size_t dnsNewCount() const {
        std::lock_guard hold(core_.lock);
        return core_.dnsNew.size();
    }
    std::optional<Date> upstreamUse(const std::string& server) const {
        std::lock_guard hold(core_.lock);
        auto found = core_.upstreams.find(server);
        if (found == core_.upstreams.end()) return std::nullopt;
        return found->second;
    }
    DNSBlocklists& blocklists() { return *core_.dnsLists; }

  private:
    FirewallCore& core_;
};

// Rows of a table of the history database, read straight from the file.
inline int historyRows(const std::string& directory, const std::string& table) {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2((directory + "/history.sqlite").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        std::string sql = "SELECT COUNT(*) FROM " + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            rows = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

}  // namespace velmora

namespace velmora {

// The one core of the core tests: started on the manual dispatcher with a temporary data
// directory, the test apps under the in-memory code identity layer, and the in-memory
// content-filter host with the provider registered. `Clients` is the list of connected apps
// it talks to (one app connected).
template <class Clients>
class CoreFixture : public ::testing::Test {
  protected:
    Bytes unsignedApp(const std::string& name, const std::string& code = "") {
        return apps.unsignedApp(name, code);
    }
    FilterFlow flowTo(const Bytes& token, const std::string& remote,
                                const std::string& port = "443") {
        return makeTestSocketFlow(remote, port, token);
    }
    FilterNewFlowVerdict inject(const FilterFlow& flow) {
        return host.injectFlow(flow);
    }
    int historyConnections() {
        dispatcher.advance(2.5);  // the history store flushes every 2 s
        return historyRows(dir.path(), "events");
    }

    ManualDispatcher dispatcher;
    testing::TempDirectory dir;
    Clients clients;
    testing::TestApps apps;
    testing::FilteringCore filtering{apps.environment(dispatcher, dir.path(), clients)};
    std::shared_ptr<FirewallCore>& core = filtering.core;
    InMemoryContentFilterHost& host = filtering.host;
    std::unique_ptr<FirewallCoreTestAccess> access =
        std::make_unique<FirewallCoreTestAccess>(*core);
};

// The core with a fake app list that keeps the prompts shown. Apps are made by `unsignedApp`
// and `makerApp`, which give the in-memory code identity layer facts for a fresh audit token.
class CoreTest : public CoreFixture<FakeClients> {
  protected:
    Bytes makerApp(const std::string& signingID, const std::string& path) {
        return apps.makerApp(signingID, path);
    }
    AppIdentity identityOf(const Bytes& token) { return apps.identityOf(token); }

    // A rule for one app (any destination unless given).
    void addRule(const std::string& appKey, RuleAction action,
                 RemoteMatch remote = RemoteMatch::any()) {
        access->editPolicy([&](Policy& p) {
            FirewallRule rule;
            rule.appKey = appKey;
            rule.action = action;
            rule.remote = std::move(remote);
            p.rules.push_back(rule);
        });
    }
    void setNewAppMode(NewAppMode mode) {
        access->editPolicy([&](Policy& p) { p.settings.newAppMode = mode; });
    }
    // Runs every job due now (the history store's writes, scheduled checks).
    void settle() { dispatcher.runUntilIdle(); }
};

}  // namespace velmora
