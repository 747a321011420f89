#pragma once
// The app detail's load of one app's history figures over a window: the app's totals and its
// destinations, asked for together through the link. Each load carries a generation; when a
// newer load has started (the window changed, another app), the replies of the older one are
// dropped, so a slow reply for an earlier window never overwrites the newer figures. Nothing
// lands once the loader is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/FilterLink.hpp"

namespace velmora {

struct AppHistoryFigures {
    std::optional<AppTotal> totals;            // the first app total, if any
    std::vector<DestinationTotal> destinations;  // in the service's order
};

// The two queries of a load: one app total, at most 200 destinations.
HistoryQuery appTotalsQuery(const std::string& appKey, HistoryWindow window);
HistoryQuery appDestinationsQuery(const std::string& appKey, HistoryWindow window);

class AppHistoryLoad {
  public:
    using Landed = std::function<void(AppHistoryFigures)>;

    explicit AppHistoryLoad(FilterLink& link);
    ~AppHistoryLoad();
    AppHistoryLoad(const AppHistoryLoad&) = delete;
    AppHistoryLoad& operator=(const AppHistoryLoad&) = delete;

    // Starts a load; `landed` runs once both replies are in, unless a newer load has started.
    void start(const std::string& appKey, HistoryWindow window, Landed landed);
    // True from a start until the newest load has landed.
    bool loading() const { return loading_; }
    std::uint64_t generation() const { return *generation_; }

  private:
    FilterLink& link_;
    // Shared with the replies in flight: the newest generation, gone with the loader.
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
    bool loading_ = false;
};

}  // namespace velmora
