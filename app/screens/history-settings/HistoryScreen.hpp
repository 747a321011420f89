#pragma once
// The history screen's state and behaviour without Qt: its filters, the key whose every change
// starts a load, the queries a load sends, the delete and the CSV export. The extension owns
// the database; the screen only queries it through the link and sends the clear command
// through the app model.
//
// Loads are tagged with a generation: when the key changes while a load is still waiting, the
// older load's replies are dropped, so only the latest load stores its results and ends
// `loading`.
//
//   HistoryScreen screen(model);
//   screen.observe([](HistoryScreen::Change c) { ... });
//   screen.start();                 // the first load
//   screen.setWindow(HistoryWindow::week);  // a new key: loads again

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/AppModel.hpp"
#include "model/History.hpp"

namespace velmora {

enum class HistoryViewMode { connections, lookups };
std::string_view rawValue(HistoryViewMode mode);
std::optional<HistoryViewMode> historyViewMode(std::string_view raw);

struct HistoryViewState {
    HistoryWindow window = HistoryWindow::day;
    bool onlyBlocked = false;
    bool onlyKillSwitch = false;
    std::optional<FlowDirection> direction{};
    std::string search{};
    std::optional<std::string> appKey{};
    std::vector<AppTotal> totals{};
    std::vector<HistoryEvent> events{};
    bool loading = false;
    bool confirmDelete = false;
    bool redactExport = true;
    HistoryViewMode mode = HistoryViewMode::connections;
    std::vector<DNSEvent> lookups{};
};

// "connections|day|false|false|-||-": mode, window, the two toggles, direction, search as
// typed, app key.
std::string historyTaskKey(const HistoryViewState& state);
// What a load and the export send.
HistoryQuery historyEventsQuery(const HistoryViewState& state);
HistoryQuery historyTotalsQuery(const HistoryViewState& state);
HistoryQuery historyLookupsQuery(const HistoryViewState& state);
HistoryQuery historyExportQuery(const HistoryViewState& state);

// Where an export writes: a file that appears whole, or not at all, when committed.
class HistoryExportTarget {
  public:
    virtual ~HistoryExportTarget() = default;
    virtual bool write(std::string_view chunk) = 0;
    // Moves the written file into place; false leaves any file already there as it was.
    virtual bool commit() = 0;
    // The failure in words, for the toast.
    virtual std::string errorText() const = 0;
};

class HistoryScreen {
  public:
    enum class Change { filters, results, loading, confirmDelete, redactExport };

    explicit HistoryScreen(AppModel& model);
    HistoryScreen(const HistoryScreen&) = delete;
    HistoryScreen& operator=(const HistoryScreen&) = delete;

    const HistoryViewState& state() const { return state_; }
    AppModel& model() { return model_; }
    void observe(std::function<void(Change)> observer);

    // The first load, when the screen is shown.
    void start();

    // Filters: each change of the key starts a load.
    void setMode(HistoryViewMode mode);
    void setWindow(HistoryWindow window);
    void setOnlyBlocked(bool on);
    void setOnlyKillSwitch(bool on);
    void setDirection(std::optional<FlowDirection> direction);
    void setSearch(std::string text);
    void setAppKey(std::optional<std::string> appKey);
    // A tap on a totals row: selects it, or clears the selection when it is the selected one.
    void tapApp(const std::string& appKey);

    void setRedactExport(bool on);
    void setConfirmDelete(bool shown);

    void loadHistory();
    // Confirmed delete: sends the clear command, then loads again whatever its outcome.
    void deleteHistory();
    // Queries the timeline under the current filters (no search, up to 5000 rows), writes it
    // to `target` and shows the outcome as a toast.
    void exportHistoryCSV(std::shared_ptr<HistoryExportTarget> target);

    std::uint64_t generation() const { return generation_; }

  private:
    template <class Edit>
    void changeFilter(Edit edit);
    void notify(Change change);

    AppModel& model_;
    HistoryViewState state_;
    std::uint64_t generation_ = 0;
    std::vector<std::function<void(Change)>> observers_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace velmora
