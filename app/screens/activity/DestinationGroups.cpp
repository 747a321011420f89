/*
 * Sums up the recent connections by direction and destination, busiest first, and words each sum
 * for display. groupDestinations goes once over the state's records, opens a group at the first
 * record of a pair and adds the later ones to it, then sorts and cuts the result. The text
 * functions read nothing but a finished group, so they can be called in any order.
 */
#include "app/screens/activity/DestinationGroups.hpp"

#include <algorithm>
#include <unordered_map>

#include "app/core/ModelLabels.hpp"
#include "app/design/Formatters.hpp"

namespace velmora {
namespace {

// The direction is part of the key, so one destination with traffic both ways makes two groups.
// id() is built by the same function, so a group keeps its id between calls while its traffic and
// its place change.
std::string groupKey(FlowDirection direction, const std::string& destination) {
    return std::string(toString(direction)) + "|" + destination;
}

// Recent activity is enough by itself. An older record takes part only while it is open and not
// blocked: an idle connection stays, whereas an old blocked attempt drops out even without a
// closing time.
bool takesPart(const ConnectionRecord& record, Date cutOff) {
    if (record.lastActivity >= cutOff) return true;
    return !record.closedAt && record.verdict != Verdict::blocked;
}

std::string bytesText(std::uint64_t bytes) {
    const VLNumberAndUnit formatted = formatBytes(bytes);
    return formatted.value + " " + formatted.unit;
}

}  // namespace

std::string DestinationGroup::id() const { return groupKey(direction, destination); }

std::vector<DestinationGroup> groupDestinations(const AppState& state,
                                                std::optional<FlowDirection> filter,
                                                std::size_t limit, Date now) {
    const Date cutOff = now - kDestinationWindowSeconds;
    std::vector<DestinationGroup> groups;
    std::unordered_map<std::string, std::size_t> index;  // key -> position in groups
    for (const auto& [id, record] : state.connections) {
        if (!takesPart(record, cutOff)) continue;
        if (filter && record.direction != *filter) continue;
        std::string destination = displayDestination(record);
        // groups.size() is stored only if the key is new, and is then the place that push_back
        // below fills. The map holds positions because push_back may move the groups, which would
        // break pointers to them.
        auto [slot, created] = index.try_emplace(groupKey(record.direction, destination),
                                                 groups.size());
        if (created) {
            DestinationGroup group;
            group.destination = std::move(destination);
            group.direction = record.direction;
            // Scope is set by the first record met and not changed by later ones; lastActivity is
            // only a start and rises further down.
            group.scope = record.scope;
            group.lastActivity = record.lastActivity;
            groups.push_back(std::move(group));
        }
        DestinationGroup& group = groups[slot->second];
        ++group.connections;
        if (record.verdict == Verdict::blocked) ++group.blocked;
        group.bytes += record.bytesIn + record.bytesOut;
        // Each app is entered once, by its first record met, so apps.size() is the number of
        // distinct apps and can be smaller than `connections`.
        const bool known = std::any_of(group.apps.begin(), group.apps.end(),
                                       [&](const ConnectionRecord& r) {
                                           return r.appKey == record.appKey;
                                       });
        if (!known) group.apps.push_back(record);
        group.lastActivity = std::max(group.lastActivity, record.lastActivity);
    }
    // Stable, so that groups equal in traffic keep the order they were met in.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DestinationGroup& a, const DestinationGroup& b) {
                         if (a.bytes != b.bytes) return a.bytes > b.bytes;
                         return a.connections > b.connections;
                     });
    // Cut only after sorting, so the busiest groups are the ones that stay, with sums over all
    // their records.
    if (groups.size() > limit) groups.resize(limit);
    return groups;
}

std::string destinationDetailLine(const DestinationGroup& group) {
    std::string names;
    for (std::size_t i = 0; i < group.apps.size() && i < 2; ++i) {
        if (i > 0) names += ", ";
        names += group.apps[i].appName;
    }
    // Two names are written out and the rest become a number: five apps give the first two names
    // and then "+3".
    if (group.apps.size() >= 3) names += " +" + std::to_string(group.apps.size() - 2);
    return names + " · " + std::string(label(group.scope)) + " · " +
           std::to_string(group.connections) + " conn.";
}

DestinationTraffic destinationTraffic(const DestinationGroup& group) {
    // A single blocked connection replaces the byte count: 1 blocked out of 20 reads "1 blocked",
    // whatever the other 19 carried.
    if (group.blocked > 0) return {std::to_string(group.blocked) + " blocked", true};
    return {bytesText(group.bytes), false};
}

DestinationTraffic signalDestinationData(const DestinationGroup& group) {
    // The same test as in destinationTraffic, but the short text leaves out how many were blocked.
    if (group.blocked > 0) return {"BLK", true};
    return {bytesText(group.bytes), false};
}

std::string destinationAccessibilityLabel(const DestinationGroup& group) {
    const char* direction = group.direction == FlowDirection::inbound ? "Inbound" : "Outbound";
    return std::string(direction) + " " + group.destination + ", " + destinationDetailLine(group);
}

std::string directionMark(FlowDirection direction) {
    return direction == FlowDirection::inbound ? "IN" : "OUT";
}

}  // namespace velmora
