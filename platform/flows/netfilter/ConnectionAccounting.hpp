#pragma once
// Byte reports of the allowed flows that asked for them, from conntrack's per-connection
// counters: statistics while a connection runs and one close report when it ends. The counters
// come from conntrack's end events and from listings of its table. End events can be lost (the
// event socket overflows under load); a listing taken afterwards settles which flows ended
// meanwhile, so that every flow still gets exactly one close report.
//
// A tuple names a connection only while it lasts: a new connection on the same addresses and
// ports can start before the old one's end event has been read. Conntrack's id of the entry
// (a hash of the entry's place in memory and its tuples, the same from the entry's making to
// its end, whatever nat does to the reply) and its start time tell them apart where both
// sides carry them. The id alone may not: the kernel can make the new entry in the memory the
// old one left, and then, on the same tuples, it has the old one's id.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/flows/FilterFlow.hpp"
#include "platform/flows/netfilter/PacketTuple.hpp"

namespace velmora {

/// One connection of conntrack's table (or one that ended) with its byte counters.
struct ConnectionCounters {
    PacketTuple original;  // conntrack's original tuple, which names the connection
    std::uint64_t originalBytes = 0;
    std::uint64_t replyBytes = 0;
    /// When a nat rule rewrote the destination (a redirect to a local proxy): the connection
    /// as its outgoing packets look after it, the reply tuple read backwards. A queued packet
    /// without conntrack's own tuple shows only this form, and its flow is tracked under it.
    std::optional<PacketTuple> rewritten = std::nullopt;
    /// Conntrack's id of the entry, when the kernel gave it.
    std::optional<std::uint32_t> id = std::nullopt;
    /// When the entry began (ns), when conntrack's time stamps are on.
    std::optional<std::uint64_t> started = std::nullopt;
};

/// Thread-safe: flows are tracked on the deciding threads, counters arrive on another.
class ConnectionAccounting {
  public:
    /// Starts reporting for `flow`, whose connection conntrack names by `original` (and `id`
    /// and `started`, when known). Call it only once conntrack holds the connection (after its
    /// first packet was let through). A flow still tracked under the same tuple ended before
    /// this connection began: unless the new connection's id or start time tells the two
    /// apart, its close report is returned now; else the old flow waits for its own end event.
    std::vector<FilterReport> track(const PacketTuple& original, const FilterFlow& flow,
                                    std::optional<std::uint32_t> id = std::nullopt,
                                    std::optional<std::uint64_t> started = std::nullopt);
    bool empty() const;
    /// Whether a flow is tracked under this tuple (a new connection on it then needs its id).
    bool tracks(const PacketTuple& original) const;
    /// Whether a new connection on this tuple with this id (none: unknown) cannot be told from
    /// a flow tracked under it without its start time: the id is unknown, or a tracked flow
    /// has the same one (the kernel made the new entry in the old one's memory).
    bool needsStartTime(const PacketTuple& original, std::optional<std::uint32_t> id) const;
    /// Stamps the flows tracked so far; take it before asking for the listing given to
    /// resynchronise, which judges only flows tracked before it.
    std::uint64_t mark() const;

    /// The connection ended: the flow's close report, with the larger of the given and the
    /// last reported counts. None for a connection not tracked (or already closed).
    std::optional<FilterReport> ended(const ConnectionCounters& connection);
    /// The same for every connection of one batch of end events, under one hold of the lock
    /// (the readers take it for every new flow): the reports in the events' order.
    std::vector<FilterReport> ended(const std::vector<ConnectionCounters>& connections);
    /// From a listing of the table: a statistics report for each tracked flow whose counts grew.
    std::vector<FilterReport> statistics(const std::vector<ConnectionCounters>& table);
    /// After lost end events, from a complete listing asked for after `mark`: the statistics
    /// above, and a close report with the counts last known for every flow tracked before the
    /// mark whose connection is no longer in the table.
    std::vector<FilterReport> resynchronise(const std::vector<ConnectionCounters>& table,
                                            std::uint64_t mark);
    void clear();

  private:
    struct Entry {
        FilterFlow flow;
        std::uint64_t originalBytes = 0;  // the totals last reported
        std::uint64_t replyBytes = 0;
        std::uint64_t sequence = 0;  // when it was tracked, for mark()
        std::optional<std::uint32_t> id;
        std::optional<std::uint64_t> started;
    };
    // Several flows of one tuple only while an ended one's end event is still on its way.
    using Tracked = std::multimap<PacketTuple, Entry>;

    std::vector<FilterReport> reconcile(const std::vector<ConnectionCounters>& table,
                                        std::optional<std::uint64_t> closeBefore);
    /// The tracked flow of `connection`, under either of its tuples; caller holds mutex_.
    Tracked::iterator find(const ConnectionCounters& connection);
    static FilterReport reportFor(const Entry& entry, FilterReportEvent event);

    std::optional<FilterReport> endedLocked(const ConnectionCounters& connection);  // mutex_ held
    mutable std::mutex mutex_;
    Tracked tracked_;
    std::uint64_t sequence_ = 0;
};

}  // namespace velmora
