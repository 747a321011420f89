#pragma once
// The content filter on Linux netfilter. Rules in chains of our own (iptables' NFQUEUE target,
// nf_tables backend, with queue bypass) send the first packet of every new TCP and UDP
// connection, IPv4 and IPv6, in and out, to netfilter queues (several, spread by the sending
// CPU, one reader thread each). Each becomes a flow: its owner from sock_diag and /proc, its
// decision on the queue's reader thread when that is quick (the owner known without a walk of
// /proc, a process already asked about) and else on a worker, its verdict applied to the held
// packet (out of order, by packet id, so a paused flow holds up nothing else; a reader sends
// the verdicts of all it read at one wake-up together), its conntrack entry's tuple and id
// from the queued packet where the kernel attaches them, and its byte totals from conntrack
// accounting when
// the connection ends (end events lost under load are made up from a listing of conntrack's
// table, so every flow still gets its one close report). Needs CAP_NET_ADMIN (rules, queue,
// conntrack) and the right to read other processes' /proc entries (root, or CAP_SYS_PTRACE
// and CAP_DAC_READ_SEARCH).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/flows/netfilter/ConnectionAccounting.hpp"
#include "platform/flows/ContentFilter.hpp"
#include "platform/flows/netfilter/FirewallMarks.hpp"
#include "platform/flows/netfilter/PacketTuple.hpp"
#include "platform/flows/ResolvedNames.hpp"

struct mnl_socket;

namespace velmora {

class SocketCreationHook;
class SockDiagSocket;
struct SocketOwner;

struct NetfilterFilterOptions {
    /// The first of the queues; the others follow it.
    std::uint16_t queueNumber = 4360;
    /// How many queues, each with a reader thread of its own (1 to 16); new connections are
    /// spread over them by the CPU that sends their first packet.
    std::uint16_t queueCount = 4;
    /// Packets carrying this mark are never queued (the extension's own sockets).
    std::uint32_t bypassMark = kFirewallBypassMark;
    std::uint32_t rejectMark = kFirewallRejectMark;
    /// Prefix of our chains' names ("<prefix>_OUT", "<prefix>_IN").
    std::string chainPrefix = "VELMORA_FLOWS";
    /// Threads that ask the provider about new flows.
    std::size_t workers = 4;
    /// How often running flows that asked for reports get a statistics report (when their
    /// counts grew); 0 for reports at close only.
    std::chrono::milliseconds statisticsInterval{10000};
    /// Receive buffer of the conntrack event socket at start, in bytes; it grows each time
    /// events are lost.
    int eventBufferBytes = 4 << 20;
    /// Flows of this very process pass without being shown to the provider.
    bool passOwnProcess = true;
    /// Where the host names that processes resolved through the DNS proxy are kept; a flow's
    /// reported remote host name comes from there. Optional.
    std::shared_ptr<ResolvedNames> resolvedNames;
};

class NetfilterContentFilterHost : public ContentFilterHost {
  public:
    /// Works in the network namespace of the constructing thread, whatever thread calls later.
    explicit NetfilterContentFilterHost(NetfilterFilterOptions options = {});
    ~NetfilterContentFilterHost() override;

    NetfilterContentFilterHost(const NetfilterContentFilterHost&) = delete;
    NetfilterContentFilterHost& operator=(const NetfilterContentFilterHost&) = delete;

    /// Number of flows waiting for a verdict (paused or being decided).
    std::size_t heldCount() const;
    /// How often conntrack end events were lost (the event socket overflowed).
    std::size_t eventLosses() const { return eventLosses_.load(); }
    /// How many packets each queue's reader has read, in the order of the queues.
    std::vector<std::size_t> packetsRead() const;

  protected:
    void applySettings(const FilterSettings& settings, FilterCompletion completion) override;
    void resume(const FilterFlow& flow, const FilterNewFlowVerdict& verdict) override;
    void teardown() override;

  private:
    struct Held;
    struct Queue;
    struct PacketRef;
    struct VerdictBatch;

    std::optional<std::string> openSockets();
    void closeSockets();
    void removeRules();
    void readerLoop(Queue& queue);
    void conntrackLoop();
    void workerLoop();
    void onPacket(Queue& queue, std::uint32_t packetId, int hook, const std::uint8_t* payload,
                  std::size_t length, std::optional<PacketTuple> conntrackTuple,
                  std::optional<std::uint32_t> conntrackId, std::optional<std::uint32_t> socketUid,
                  SockDiagSocket& diag);
    /// True when the provider can decide a flow of `owner` at once, on the reader thread.
    bool decidesQuickly(const SocketOwner& owner) const;
    void decide(const std::shared_ptr<Held>& held, const SocketOwner& owner);
    void finish(const std::shared_ptr<Held>& held, const FilterNewFlowVerdict& verdict);
    /// Starts the byte reports of an accepted flow, once its verdict is sent.
    void track(const Held& held);
    void reportStatistics();
    bool resynchronise();
    void deliver(const std::vector<FilterReport>& reports);
    void sendVerdict(const PacketRef& packet, bool accept, bool inbound);
    void flush(VerdictBatch& batch);
    void stopThreads();

    const NetfilterFilterOptions options_;
    const int ownPid_;
    int netnsFd_ = -1;
    std::uint64_t netnsCookie_ = 0;  // that namespace's, as TCP connects are recorded under it
    int wakeFd_ = -1;
    std::vector<std::unique_ptr<Queue>> queues_;     // made with the host; bound while running
    static thread_local VerdictBatch* readerBatch_;  // a reader's own, on its thread
    mnl_socket* conntrack_ = nullptr;

    std::recursive_mutex controlMutex_;  // apply and teardown, one at a time
    mutable std::mutex mutex_;
    std::condition_variable workReady_;
    bool stopping_ = false;
    bool running_ = false;
    std::deque<std::shared_ptr<Held>> work_;
    std::map<PacketTuple, std::shared_ptr<Held>> heldByTuple_;
    std::map<FlowIdentifier, std::shared_ptr<Held>> heldById_;
    // Processes (pid, start time, user: their audit tokens) the provider was asked about, whose
    // identity it has resolved; forgotten all at once when full. Guarded by mutex_.
    std::set<std::tuple<int, std::uint64_t, std::uint32_t>> askedAbout_;
    static constexpr std::size_t kAskedAbout = 1024;
    ConnectionAccounting accounting_;
    std::atomic<std::size_t> eventLosses_{0};
    std::vector<std::thread> threads_;
    std::shared_ptr<SocketCreationHook> creationHook_;  // while running, when it could load
};

}  // namespace velmora
