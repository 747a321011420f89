/*
 * Loads one app's totals and destinations with two queries and delivers them as one set of
 * figures. start raises the generation and sends both queries; their replies collect in a shared
 * Pending, and whichever arrives second completes the load. The shared generation counter decides
 * whether that load is still the newest and whether the loader still exists.
 */
#include "app/screens/apps-rules/AppHistoryLoad.hpp"

namespace velmora {
namespace {

HistoryQuery appQuery(HistoryQuery::Kind kind, const std::string& appKey, HistoryWindow window,
                      std::int64_t limit) {
    HistoryQuery q;
    q.kind = kind;
    q.window = window;
    q.appKey = appKey;
    q.onlyBlocked = false;
    q.onlyKillSwitch = false;
    q.limit = limit;
    return q;
}

// The replies of one load as they arrive.
struct Pending {
    std::uint64_t generation = 0;
    std::optional<HistoryResult> totals;
    std::optional<HistoryResult> destinations;
};

}  // namespace

HistoryQuery appTotalsQuery(const std::string& appKey, HistoryWindow window) {
    return appQuery(HistoryQuery::Kind::appTotals, appKey, window, 1);
}

HistoryQuery appDestinationsQuery(const std::string& appKey, HistoryWindow window) {
    return appQuery(HistoryQuery::Kind::destinations, appKey, window, 200);
}

AppHistoryLoad::AppHistoryLoad(FilterLink& link) : link_(link) {}

AppHistoryLoad::~AppHistoryLoad() = default;

void AppHistoryLoad::start(const std::string& appKey, HistoryWindow window, Landed landed) {
    const std::uint64_t generation = ++*generation_;
    loading_ = true;
    auto pending = std::make_shared<Pending>();
    pending->generation = generation;
    // Held weakly so that replies in flight do not keep the counter alive: once the loader is
    // destroyed, lock fails.
    std::weak_ptr<std::uint64_t> newest = generation_;
    auto finish = [this, pending, newest, landed = std::move(landed)] {
        // Runs after each reply. The first one stops here because the other half is missing, so
        // the order of arrival does not matter.
        if (!pending->totals || !pending->destinations) return;
        const auto current = newest.lock();
        // This must come before any use of a member, because the captured `this` is valid only
        // while the counter exists. If load 1 completes after load 2 has started, 1 differs from 2
        // and loading_ stays true for load 2.
        if (!current || *current != pending->generation) return;  // stale, or the loader is gone
        AppHistoryFigures figures;
        if (!pending->totals->appTotals.empty()) figures.totals = pending->totals->appTotals.front();
        figures.destinations = std::move(pending->destinations->destinations);
        // Cleared before the callback, so code in `landed` already sees the load as finished and
        // may start another.
        loading_ = false;
        landed(std::move(figures));
    };
    link_.query(appTotalsQuery(appKey, window), [pending, finish](HistoryResult result) {
        pending->totals = std::move(result);
        finish();
    });
    link_.query(appDestinationsQuery(appKey, window), [pending, finish](HistoryResult result) {
        pending->destinations = std::move(result);
        finish();
    });
}

}  // namespace velmora
