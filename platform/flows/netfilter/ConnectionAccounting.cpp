#include "platform/flows/netfilter/ConnectionAccounting.hpp"

#include <algorithm>
#include <set>

namespace velmora {
namespace {
enum class Match { differs, same, unknown };

/// Whether two sightings name one connection of a tuple: known ids or start times that
/// differ say no; an equal one says yes; with neither known on both sides it cannot be told.
Match matchOf(std::optional<std::uint32_t> id, std::optional<std::uint64_t> started,
              std::optional<std::uint32_t> otherId, std::optional<std::uint64_t> otherStarted) {
    const bool ids = id && otherId, starts = started && otherStarted;
    if ((ids && *id != *otherId) || (starts && *started != *otherStarted)) return Match::differs;
    return ids || starts ? Match::same : Match::unknown;
}
}  // namespace

std::vector<FilterReport> ConnectionAccounting::track(const PacketTuple& original,
                                                      const FilterFlow& flow,
                                                      std::optional<std::uint32_t> id,
                                                      std::optional<std::uint64_t> started) {
    std::lock_guard lock(mutex_);
    std::vector<FilterReport> replaced;
    auto [first, last] = tracked_.equal_range(original);
    for (auto it = first; it != last;) {
        // When the new connection's id or start time is known, the old flow waits for its
        // own end: an end event that does not match the new connection is the old one's.
        // Else it ends now; so does one the kernel made anew in the old one's place.
        const Entry& old = it->second;
        if ((id || started) && matchOf(id, started, old.id, old.started) != Match::same) {
            ++it;
            continue;
        }
        replaced.push_back(reportFor(old, FilterReportEvent::flowClosed));
        it = tracked_.erase(it);
    }
    tracked_.emplace(original, Entry{flow, 0, 0, ++sequence_, id, started});
    return replaced;
}

bool ConnectionAccounting::empty() const {
    std::lock_guard lock(mutex_);
    return tracked_.empty();
}

std::uint64_t ConnectionAccounting::mark() const {
    std::lock_guard lock(mutex_);
    return sequence_;
}

ConnectionAccounting::Tracked::iterator ConnectionAccounting::find(
    const ConnectionCounters& connection) {
    // The flow of the tuple that is this connection; else the oldest that cannot be told
    // from it. A flow with another id or start time is another connection's.
    Tracked::iterator unknown = tracked_.end();
    for (const PacketTuple* tuple :
         {&connection.original, connection.rewritten ? &*connection.rewritten : nullptr}) {
        if (!tuple) continue;
        auto [first, last] = tracked_.equal_range(*tuple);
        for (auto it = first; it != last; ++it) {
            switch (matchOf(connection.id, connection.started, it->second.id,
                            it->second.started)) {
                case Match::same: return it;
                case Match::unknown:
                    if (unknown == tracked_.end()) unknown = it;
                    break;
                case Match::differs: break;
            }
        }
    }
    return unknown;
}

std::optional<FilterReport> ConnectionAccounting::ended(const ConnectionCounters& connection) {
    std::lock_guard lock(mutex_);
    return endedLocked(connection);
}

std::vector<FilterReport> ConnectionAccounting::ended(
    const std::vector<ConnectionCounters>& connections) {
    std::vector<FilterReport> reports;
    reports.reserve(connections.size());
    std::lock_guard lock(mutex_);
    for (const ConnectionCounters& connection : connections) {
        if (auto report = endedLocked(connection)) reports.push_back(std::move(*report));
    }
    return reports;
}

std::optional<FilterReport> ConnectionAccounting::endedLocked(const ConnectionCounters& connection) {
    auto it = find(connection);
    if (it == tracked_.end()) return std::nullopt;
    Entry& entry = it->second;
    entry.originalBytes = std::max(entry.originalBytes, connection.originalBytes);
    entry.replyBytes = std::max(entry.replyBytes, connection.replyBytes);
    FilterReport report = reportFor(entry, FilterReportEvent::flowClosed);
    tracked_.erase(it);
    return report;
}

std::vector<FilterReport> ConnectionAccounting::statistics(
    const std::vector<ConnectionCounters>& table) {
    return reconcile(table, std::nullopt);
}

std::vector<FilterReport> ConnectionAccounting::resynchronise(
    const std::vector<ConnectionCounters>& table, std::uint64_t mark) {
    return reconcile(table, mark);
}

bool ConnectionAccounting::tracks(const PacketTuple& original) const {
    std::lock_guard lock(mutex_);
    return tracked_.count(original) > 0;
}

bool ConnectionAccounting::needsStartTime(const PacketTuple& original,
                                          std::optional<std::uint32_t> id) const {
    std::lock_guard lock(mutex_);
    auto [first, last] = tracked_.equal_range(original);
    for (auto it = first; it != last; ++it)
        if (!id || !it->second.id || *it->second.id == *id) return true;
    return false;
}

void ConnectionAccounting::clear() {
    std::lock_guard lock(mutex_);
    tracked_.clear();
}

std::vector<FilterReport> ConnectionAccounting::reconcile(
    const std::vector<ConnectionCounters>& table, std::optional<std::uint64_t> closeBefore) {
    std::vector<FilterReport> reports;
    std::set<const Entry*> listed;
    std::lock_guard lock(mutex_);
    for (const ConnectionCounters& c : table) {
        auto it = find(c);
        if (it == tracked_.end()) continue;
        listed.insert(&it->second);
        Entry& entry = it->second;
        if (c.originalBytes <= entry.originalBytes && c.replyBytes <= entry.replyBytes) continue;
        entry.originalBytes = std::max(entry.originalBytes, c.originalBytes);
        entry.replyBytes = std::max(entry.replyBytes, c.replyBytes);
        reports.push_back(reportFor(entry, FilterReportEvent::statistics));
    }
    if (!closeBefore) return reports;
    // A flow tracked after the mark may be newer than the listing: it is left to its end event.
    for (auto it = tracked_.begin(); it != tracked_.end();) {
        if (it->second.sequence <= *closeBefore && !listed.count(&it->second)) {
            reports.push_back(reportFor(it->second, FilterReportEvent::flowClosed));
            it = tracked_.erase(it);
        } else {
            ++it;
        }
    }
    return reports;
}

FilterReport ConnectionAccounting::reportFor(const Entry& entry, FilterReportEvent event) {
    // The original direction is the flow's own: out for an outgoing flow, in for an incoming.
    const bool inbound = entry.flow.direction == FlowSocketDirection::inbound;
    FilterReport report;
    report.flow = entry.flow;
    report.event = event;
    report.bytesInboundCount = inbound ? entry.originalBytes : entry.replyBytes;
    report.bytesOutboundCount = inbound ? entry.replyBytes : entry.originalBytes;
    return report;
}

}  // namespace velmora
