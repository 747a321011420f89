#pragma once
// The extension's one central state object. It owns the stores, holds the policy and
// everything the extension observes, and is where every flow, report, DNS query, command,
// prompt answer and interface change ends up.
//
// One lock (`lock`) guards every field from `provider` on. Rules:
//  - every entry point takes it itself; the helpers marked "lock held" never take it;
//  - while holding it the core may take the client list's lock (counting apps) and the
//    blocklist store's lock (lookups), never the other way round; the identity resolver's
//    cache lock is taken before it, never inside;
//  - sends to the apps, resuming paused flows and file writes happen after it is released.
//
// The class is split by concern over several sources: construction (FirewallCore.cpp), flow
// decisions (CoreFlows.cpp), prompts and answers (CorePrompts.cpp), flow reports
// (CoreReports.cpp), DNS verdicts (CoreDNS.cpp) and the shared helpers (CoreHelpers.cpp);
// commands, VPN state, network change, maintenance, snapshots and timers have files of their
// own (CoreCommands.cpp, CoreVPN.cpp, CoreNetwork.cpp, CoreMaintenance.cpp, CoreSnapshot.cpp,
// CoreTimers.cpp).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "filter/core/CoreEnvironment.hpp"
#include "filter/core/FilterCoreLink.hpp"
#include "filter/core/FlowFunctions.hpp"
#include "filter/identity/AppIdentityResolver.hpp"
#include "filter/stores/AppRegistry.hpp"
#include "filter/stores/DNSBlocklists.hpp"
#include "filter/engine/DNSWire.hpp"
#include "filter/stores/EventStore.hpp"
#include "filter/identity/InterfaceSnapshot.hpp"
#include "filter/identity/PhysicalNetwork.hpp"
#include "filter/stores/PolicyStore.hpp"
#include "filter/identity/VPNMonitor.hpp"
#include "model/Command.hpp"
#include "model/ConnectionRecord.hpp"
#include "model/DNS.hpp"
#include "model/ObservedState.hpp"
#include "model/Policy.hpp"
#include "model/Prompt.hpp"
#include "model/Snapshot.hpp"
#include "platform/flows/ContentFilter.hpp"
#include "platform/base/Dispatch.hpp"

namespace velmora {

class FirewallCore : public FilterCoreLink, public std::enable_shared_from_this<FirewallCore> {
  public:
    // Builds a core and starts it (monitor, timers, start-up log line).
    static std::shared_ptr<FirewallCore> create(CoreEnvironment environment);
    // The process's one core, made on the first call (from any thread, exactly once) with the
    // environment that `make` returns; later calls return the same core and ignore `make`.
    static std::shared_ptr<FirewallCore> shared(const std::function<CoreEnvironment()>& make);

    FirewallCore(const FirewallCore&) = delete;
    FirewallCore& operator=(const FirewallCore&) = delete;
    ~FirewallCore();

    // The content-filter provider registers itself when the filter starts and clears the
    // registration when it stops; paused flows are resumed through it.
    void registerProvider(std::weak_ptr<ContentFilterProvider> provider) final;
    void unregisterProvider();

    // Flows (CoreFlows.cpp, CoreReports.cpp, CorePrompts.cpp).
    FilterNewFlowVerdict handleNewFlow(const FilterFlow& flow) final;
    void handleReport(const FilterReport& report) final;
    // Under one hold of the lock, which the readers of new flows wait on.
    void handleReports(const std::vector<FilterReport>& reports) final;
    void filterStopping() final;

    // Prompts (CorePrompts.cpp).
    void answerPrompt(const UUID& promptID, const std::optional<PromptDecision>& decision);
    void clientDisconnected();
    void releasePromptsWithoutApp();
    // The open prompts' requests, sent again to every app when one registers.
    std::vector<PromptRequest> pendingPromptRequests() const;

    // DNS (CoreDNS.cpp).
    struct DNSVerdict {
        bool blocked = false;
        std::string reason;
    };
    DNSVerdict dnsVerdict(const std::optional<DNSQuestion>& question,
                          const std::optional<Bytes>& auditToken,
                          const std::string& upstream);
    void learnAnswers(const std::string& name, const Bytes& response);
    void setDNSProxyRunning(bool running);
    // Installs one blocklist (serialised by the store) and marks the DNS status changed.
    std::int64_t installBlocklist(const std::string& id, std::int64_t version,
                                  std::string_view text);

  private:
    friend class FirewallCoreTestAccess;

    explicit FirewallCore(CoreEnvironment environment);

    // One paused flow waiting on a prompt, with the id of its live record.
    struct HeldFlow {
        FilterFlow flow;
        UUID recordID;
    };
    struct PendingPrompt {
        PromptRequest request;
        std::vector<HeldFlow> flows;
        std::string dedupeKey;
    };
    // The last VPN hint the app relayed, with its arrival time.
    struct VPNBridgeHint {
        std::string state;
        std::optional<std::string> proto;
        std::optional<std::string> server;
        Date at;
    };
    // The last physical network the app reported, with its arrival time.
    struct NetworkHint {
        PhysicalNetwork net;
        Date at;
    };
    // What holding a flow came to (CorePrompts.cpp).
    struct HoldOutcome {
        enum class Kind { notHeld, joined, raised } kind = Kind::notHeld;
        std::optional<PromptRequest> raised;
    };
    // The effective policy with what the hot paths derive from it, rebuilt only when the
    // stored policy or the network's profile changes (CoreHelpers.cpp).
    struct Effective;

    // Construction and timers.
    void startUp();  // CoreTimers.cpp: monitor callback, timers, start-up log line
    Date now() const;

    // Flow decisions (CoreFlows.cpp), lock held.
    bool changedIdentityCounts(const AppIdentity& identity) const;
    void trackVelmoraComponent(const FilterFlow& flow, const AppIdentity& identity,
                               const FlowFacts& facts, Date now);

    // Prompts (CorePrompts.cpp), lock held.
    HoldOutcome holdFlow(const FilterFlow& flow, const AppIdentity& identity,
                         const FlowFacts& facts, const Decision& decision, bool identityChanged,
                         Date now, const UUID& recordID);
    void acceptIdentityChange(const std::string& appKey);
    // Adds one blocked connection to the app's profile, for a held flow that was dropped.
    void countDroppedHeldFlow(const std::string& appKey);
    void schedulePromptTimeout(const UUID& promptID);

    // Helpers (CoreHelpers.cpp), lock held.
    void rollCountersIfNewDay(Date now);
    Policy effectivePolicy() const;
    const Effective& effective();
    // Every change of `policy` is followed by this, so the effective policy is rebuilt.
    void policyChanged();
    void rememberHost(const std::string& address, const std::string& host);
    RouteKind route(const std::optional<std::string>& localAddress) const;
    void putLive(ConnectionRecord record);  // moved in where the caller is done with it
    // Closes a live record at `at` and queues its history row, once: a record that is
    // already closed is left as it is. Returns whether it changed.
    bool closeRecord(ConnectionRecord& record, Date at);
    void applyReport(const FilterReport& report, Date moment);  // lock held

    // VPN state (CoreVPN.cpp), lock held.
    void evaluateVPN();

    // ---- fields, in declared order ------------------------------------------------------
    CoreEnvironment env;
    std::unique_ptr<AppIdentityResolver> identities;
    std::shared_ptr<VPNMonitor> vpnMonitor;  // its callbacks hold it weakly
    std::unique_ptr<EventStore> events;
    std::unique_ptr<PolicyStore> policyStore;
    std::unique_ptr<AppRegistry> registry;
    Date startedAt;
    std::weak_ptr<ContentFilterProvider> provider;  // guarded by `lock`
    mutable std::mutex lock;
    Policy policy;
    ProviderHealth health = ProviderHealth::running;
    InterfaceSnapshot iface;
    VPNStatus vpn;
    std::optional<VPNBridgeHint> bridge;
    std::unordered_map<UUID, ConnectionRecord> live;
    std::unordered_set<UUID> dirtyIDs;
    std::vector<UUID> removedIDs;
    std::unordered_set<std::string> dirtyApps;
    bool componentsDirty = false;
    bool vpnDirty = true;
    bool policyDirty = false;
    Counters counters;
    std::unique_ptr<DNSBlocklists> dnsLists;
    NetworkStatus network;
    std::optional<NetworkHint> networkHint;
    bool networkDirty = true;
    bool dnsProxyRunning = false;
    std::unordered_map<std::string, Date> upstreams;
    // One judged look-up is shared by both lists (a query is on the path of every look-up).
    std::deque<std::shared_ptr<const DNSEvent>> dnsLive;
    std::deque<std::shared_ptr<const DNSEvent>> dnsNew;
    bool dnsDirty = true;
    std::unordered_map<std::string, std::string> hostCache;
    std::deque<std::string> hostOrder;
    std::unordered_map<UUID, std::string> velmoraFlows;
    std::optional<Date> lastVelmoraTransport;
    std::unordered_map<std::string, VelmoraComponent> components;
    std::unordered_map<UUID, PendingPrompt> pending;
    std::unordered_map<std::string, UUID> pendingByKey;
    // Held flows whose pause verdict has not been returned yet, and those of them that their
    // prompt settled meanwhile (true: dropped). Such a flow gets its final verdict in place
    // of the pause, because a flow cannot be resumed before it has been paused.
    std::unordered_set<UUID> pausing;
    std::unordered_map<UUID, bool> settledWhilePausing;
    std::unique_ptr<Timer> maintenance;
    std::unique_ptr<Timer> pushTimer;
    Date lastPrune;
    std::shared_ptr<SerialQueue> timerQueue;

    // Derived state, guarded by `lock`.
    struct DayWindow {
        Date start{-1};
        Date end{-1};
    } countersDay;  // the local day of `counters`, [start, end)
    std::uint64_t policyGeneration = 0;
    std::shared_ptr<const Effective> effectiveCache;

    // ---- Commands, VPN state, networks, maintenance, snapshots ---------------------------
    // (CoreCommands.cpp, CoreNetwork.cpp, CoreMaintenance.cpp, CoreSnapshot.cpp,
    // CoreTimers.cpp)
  public:
    // Applies one command of the app under the lock, saves the policy when the command can
    // change it, and answers with the whole policy once that policy is on disk: `reply` runs
    // at once when nothing was saved, else on the policy store's queue after the write, with
    // the policy written then.
    void perform(const FilterCommand& command, std::function<void(CommandResult)> reply);
    // The same, waiting on the calling thread for the write.
    CommandResult perform(const FilterCommand& command);
    // The whole observable state; takes the lock itself.
    FilterSnapshot snapshot();
    // The maintenance timer's body: roll-over, expiries, ageing, the cap, history prune.
    void tick();
    // The push timer's body: one delta to every app when something changed.
    void pushDelta();
    // The VPN monitor's change callback.
    void interfacesChanged(const InterfaceSnapshot& snapshot);
    // A history query for the app: run on the history store's queue, answered there once.
    void queryHistory(const HistoryQuery& query, std::function<void(HistoryResult)> reply) {
        events->query(query, std::move(reply));
    }

  private:
    friend class CoreStateProbe;

    // What one command came to; `saved` takes the saving end of the frame.
    struct CommandOutcome {
        bool ok = true;
        std::optional<std::string> message;
        bool saved = true;
    };
    CommandOutcome applyCommand(const FilterCommand& command, Date now);  // lock held
    // One function per command, lock held: the policy's rules and settings (CoreCommands.cpp),
    // apps, history, VPN, DNS, profiles and networks (CoreStateCommands.cpp).
    CommandOutcome execute(const FilterCommand::SetSettings&, Date now);
    CommandOutcome execute(const FilterCommand::UpsertRule&, Date now);
    CommandOutcome execute(const FilterCommand::DeleteRule&, Date now);
    CommandOutcome execute(const FilterCommand::ReplaceRules&, Date now);
    CommandOutcome execute(const FilterCommand::ResetToDefaults&, Date now);
    CommandOutcome execute(const FilterCommand::RestoreConnectivity&, Date now);
    CommandOutcome execute(const FilterCommand::SetAppPermission&, Date now);
    CommandOutcome execute(const FilterCommand::MarkReviewed&, Date now);
    CommandOutcome execute(const FilterCommand::TrustChangedApp&, Date now);
    CommandOutcome execute(const FilterCommand::ClearHistory&, Date now);
    CommandOutcome execute(const FilterCommand::VPNHint&, Date now);
    CommandOutcome execute(const FilterCommand::SetDNS&, Date now);
    CommandOutcome execute(const FilterCommand::SetProfiles&, Date now);
    CommandOutcome execute(const FilterCommand::AssignNetwork&, Date now);
    CommandOutcome execute(const FilterCommand::ForgetNetwork&, Date now);
    CommandOutcome execute(const FilterCommand::NetworkHint&, Date now);
    static CommandOutcome refused(std::string message);  // not applied, nothing saved
    // Takes the lock: applies one command, stamps and saves the policy when it may have
    // changed, and builds the reply; `ticket` is the save to wait for before replying. The
    // reply holds the policy when `copyPolicy` or when nothing was saved.
    struct Applied {
        CommandResult result;
        PolicyStore::Ticket ticket = 0;
    };
    Applied apply(const FilterCommand& command, bool copyPolicy);
    // Lock held: the app's profile no longer needs review, and the app is marked changed.
    void markAppReviewed(const std::string& appKey);
    // Lock held: the current network from the interfaces or the app's hint, its known
    // network and profile; `force` publishes the status even when it did not change.
    void networkChanged(bool force);
    DNSStatus dnsStatus() const;  // lock held
    // Takes the lock: the delta of what changed since the last one, or nothing when nothing
    // changed or no app is connected (then the record, app and DNS-event changes are dropped).
    std::optional<LiveDelta> collectDelta(std::size_t connectedApps);
};

}  // namespace velmora
