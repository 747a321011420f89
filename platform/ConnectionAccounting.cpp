#include "platform/ConnectionAccounting.hpp"

#include <algorithm>
#include <set>

namespace velmora::platform {

std::vector<FilterReport> ConnectionAccounting::track(const PacketTuple& original,
                                                      const FilterFlow& flow,
                                                      std::optional<std::uint32_t> id) {
    std::lock_guard lock(mutex_);
    std::vector<FilterReport> replaced;
    auto [first, last] = tracked_.equal_range(original);
    for (auto it = first; it != last;) {
        // With the new connection's id, the old flow waits for its own end: an end event with
        // another id is the old one's. Else it ends now. The same id again is an entry the
        // kernel made anew in the old one's place.
        const Entry& old = it->second;
        if (id && (!old.id || *old.id != *id)) {
            ++it;
            continue;
        }
        replaced.push_back(reportFor(old, FilterReportEvent::flowClosed));
        it = tracked_.erase(it);
    }
    tracked_.emplace(original, Entry{flow, 0, 0, ++sequence_, id});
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
    // The flow of the tuple with the connection's id; else the oldest whose id is not known.
    // A flow with another id is another connection's.
    Tracked::iterator unknown = tracked_.end();
    for (const PacketTuple* tuple :
         {&connection.original, connection.rewritten ? &*connection.rewritten : nullptr}) {
        if (!tuple) continue;
        auto [first, last] = tracked_.equal_range(*tuple);
        for (auto it = first; it != last; ++it) {
            if (!connection.id || !it->second.id) {
                if (unknown == tracked_.end()) unknown = it;
            } else if (*connection.id == *it->second.id) {
                return it;
            }
        }
    }
    return unknown;
}

std::optional<FilterReport> ConnectionAccounting::ended(const ConnectionCounters& connection) {
    std::lock_guard lock(mutex_);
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

}  // namespace velmora::platform
