// Byte reports of allowed flows: byte counts and activity on the live record, a route judged
// late, the close with its one history row, the maker's component flows, the app's totals.

#include <algorithm>

#include "filter/core/FirewallCore.hpp"

namespace velmora {

void FirewallCore::handleReport(const FilterReport& report) {
    const Date moment = now();
    std::lock_guard hold(lock);
    applyReport(report, moment);
}

void FirewallCore::handleReports(const std::vector<FilterReport>& reports) {
    const Date moment = now();
    std::lock_guard hold(lock);
    for (const FilterReport& report : reports) applyReport(report, moment);
}

void FirewallCore::applyReport(const FilterReport& report, Date moment) {
    using Event = FilterReportEvent;
    if (!report.flow) return;
    UUID id;
    id.bytes = report.flow->identifier.bytes;
    auto found = live.find(id);
    if (found == live.end()) return;
    if (report.event != Event::flowClosed && report.event != Event::statistics) return;
    ConnectionRecord& record = found->second;

    const std::uint64_t oldIn = record.bytesIn;
    const std::uint64_t oldOut = record.bytesOut;
    record.bytesIn = std::max(oldIn, report.bytesInboundCount);
    record.bytesOut = std::max(oldOut, report.bytesOutboundCount);
    const std::uint64_t addedIn = record.bytesIn - oldIn;
    const std::uint64_t addedOut = record.bytesOut - oldOut;
    record.lastActivity = moment;

    if (record.route == RouteKind::unknown && report.flow->isSocketFlow &&
        report.flow->localEndpoint) {
        record.localAddress = report.flow->localEndpoint->hostname;
        record.route = route(record.localAddress);
    }

    if (report.event == Event::flowClosed) {
        // The history gets the record once, on its open-to-closed change; a close report for
        // a record already closed (at the filter's stop, or a second close) adds no row.
        closeRecord(record, moment);
        if (auto flow = velmoraFlows.find(id); flow != velmoraFlows.end()) {
            if (auto component = components.find(flow->second); component != components.end()) {
                component->second.openFlows = std::max<std::int64_t>(
                    0, static_cast<std::int64_t>(component->second.openFlows) - 1);
            }
            velmoraFlows.erase(flow);
            componentsDirty = true;
            evaluateVPN();
        }
    }

    if (addedIn > 0 || addedOut > 0) {
        registry->addBytes(record.appKey, addedIn, addedOut);
    }
    dirtyIDs.insert(id);
}

}  // namespace velmora
