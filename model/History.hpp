#pragma once
// History requests and results. HistoryQuery and HistoryResult are message types (no equality
// or hashing); the rows and totals are data types.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/DNS.hpp"
#include "model/Date.hpp"
#include "model/FlowVocabulary.hpp"
#include "model/Reflection.hpp"

namespace velmora {

// How far back from the moment the query runs: a day, a week, 30 days.
VELMORA_ENUM(HistoryWindow, day, week, month)
// What a query asks for; spelled HistoryQuery::Kind too.
VELMORA_ENUM(HistoryQueryKind, events, appTotals, destinations, dns)

// The seconds a window reaches back: 86,400, 604,800 or 2,592,000.
constexpr double seconds(HistoryWindow window) {
    switch (window) {
        case HistoryWindow::day:
            return 86400;
        case HistoryWindow::week:
            return 604800;
        case HistoryWindow::month:
            return 2592000;
    }
    return 86400;
}

struct HistoryQuery {
    using Kind = HistoryQueryKind;

    Kind kind = Kind::events;
    HistoryWindow window = HistoryWindow::day;
    std::optional<std::string> appKey{};
    bool onlyBlocked = false;
    bool onlyKillSwitch = false;
    std::optional<FlowDirection> direction{};
    std::optional<std::string> search{};
    std::int64_t limit = 0;  // the store clamps it

    VELMORA_FIELDS(HistoryQuery, kind, window, appKey, onlyBlocked, onlyKillSwitch, direction,
                   search, limit)
};

// One stored connection row, identified by `id`.
struct HistoryEvent {
    std::int64_t id = 0;
    Date time{};
    std::string appKey{};
    std::string appName{};
    FlowDirection direction = FlowDirection::outbound;
    FlowProtocol proto = FlowProtocol::tcp;
    std::optional<std::string> remoteAddress{};
    std::optional<std::string> remoteHost{};
    std::optional<std::int64_t> remotePort{};
    NetScope scope = NetScope::unknown;
    RouteKind route = RouteKind::unknown;
    Verdict verdict = Verdict::allowed;
    std::string reason{};
    std::optional<std::string> stage{};  // plain text, not checked against the stage names
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    double duration = 0;  // seconds

    VELMORA_FIELDS(HistoryEvent, id, time, appKey, appName, direction, proto, remoteAddress,
                   remoteHost, remotePort, scope, route, verdict, reason, stage, bytesIn, bytesOut,
                   duration)
    VELMORA_VALUE_EQUALITY(HistoryEvent)
};

// One app's totals, identified by `appKey`.
struct AppTotal {
    std::string appKey{};
    std::string appName{};
    std::int64_t connections = 0;
    std::int64_t destinations = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    std::int64_t blocked = 0;
    Date firstSeen{};
    Date lastSeen{};

    VELMORA_FIELDS(AppTotal, appKey, appName, connections, destinations, bytesIn, bytesOut, blocked,
                   firstSeen, lastSeen)
    VELMORA_VALUE_EQUALITY(AppTotal)
};

// The totals of one destination in one direction.
struct DestinationTotal {
    std::string destination{};  // host, else address, else "Unknown"
    std::optional<std::string> address{};
    FlowDirection direction = FlowDirection::outbound;
    std::int64_t connections = 0;
    std::int64_t blocked = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    Date lastSeen{};
    NetScope scope = NetScope::unknown;

    // "outbound|example.com": direction text, a vertical bar, the destination.
    std::string identifier() const { return std::string(toString(direction)) + "|" + destination; }

    VELMORA_FIELDS(DestinationTotal, destination, address, direction, connections, blocked, bytesIn,
                   bytesOut, lastSeen, scope)
    VELMORA_VALUE_EQUALITY(DestinationTotal)
};

struct HistoryResult {
    std::vector<HistoryEvent> events{};
    std::vector<AppTotal> appTotals{};
    std::vector<DestinationTotal> destinations{};
    std::vector<DNSEvent> dnsEvents{};

    VELMORA_FIELDS(HistoryResult, events, appTotals, destinations, dnsEvents)
};

}  // namespace velmora
