#pragma once
// Where the computer is connecting now: the live records folded into one group per direction
// and destination over the last five minutes, ranked by traffic, and the texts of a group's row
// in both overview styles.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/AppState.hpp"
#include "model/ConnectionRecord.hpp"
#include "model/Date.hpp"

namespace velmora {

// How long a closed or blocked record keeps its group alive after its last activity.
inline constexpr double kDestinationWindowSeconds = 300;

struct DestinationGroup {
    std::string destination;  // displayDestination of the group's records
    FlowDirection direction = FlowDirection::outbound;
    std::int64_t connections = 0;
    std::int64_t blocked = 0;
    std::uint64_t bytes = 0;
    // The first record of each app met while folding, in the order met.
    std::vector<ConnectionRecord> apps;
    NetScope scope = NetScope::unknown;  // of the first record met
    Date lastActivity{};

    // "outbound|example.com".
    std::string id() const;
    friend bool operator==(const DestinationGroup&, const DestinationGroup&) = default;
};

// The groups of the records active since `now` minus five minutes (an open record that is not
// blocked always counts), of one direction when `filter` is given; most bytes first, then most
// connections; at most `limit`.
std::vector<DestinationGroup> groupDestinations(const AppState& state,
                                                std::optional<FlowDirection> filter,
                                                std::size_t limit, Date now);

// "Firefox, Mail +3 · Internet · 12 conn."
std::string destinationDetailLine(const DestinationGroup& group);
// Under the direction badge: the bytes ("1.2 MB"), or "2 blocked" in the danger colour.
struct DestinationTraffic {
    std::string text;
    bool blocked = false;
    friend bool operator==(const DestinationTraffic&, const DestinationTraffic&) = default;
};
DestinationTraffic destinationTraffic(const DestinationGroup& group);
// The signal style's data cell: "BLK" when anything was blocked, else the bytes.
DestinationTraffic signalDestinationData(const DestinationGroup& group);
// "Outbound example.com, Firefox · Internet · 1 conn."
std::string destinationAccessibilityLabel(const DestinationGroup& group);
// "OUT" or "IN".
std::string directionMark(FlowDirection direction);

}  // namespace velmora
