/*
 * Holds the history filters, loads the rows that match them, and runs the delete and the CSV
 * export. A filter setter edits the state through changeFilter, which compares the task key before
 * and after and, when it differs, tells the observers and calls loadHistory. A load takes a new
 * generation number, sends one query for lookups or two for connections, and stores the replies
 * only while its number is the newest. Callbacks can arrive after the screen is destroyed, so they
 * hold a weak reference to life_ and test it before they touch the screen.
 */
#include "app/screens/history-settings/HistoryScreen.hpp"

#include "app/screens/history-settings/HistoryCSV.hpp"
#include "app/screens/history-settings/HistoryTexts.hpp"

namespace velmora {

namespace {

constexpr std::int64_t kEventsLimit = 1000;
constexpr std::int64_t kTotalsLimit = 500;
constexpr std::int64_t kLookupsLimit = 1000;
constexpr std::int64_t kExportLimit = 5000;

// The filters the connection queries share; the search is sent as typed, none when empty.
HistoryQuery connectionQuery(const HistoryViewState& s, HistoryQuery::Kind kind) {
    HistoryQuery q;
    q.kind = kind;
    q.window = s.window;
    q.onlyBlocked = s.onlyBlocked;
    q.onlyKillSwitch = s.onlyKillSwitch;
    q.direction = s.direction;
    if (!s.search.empty()) q.search = s.search;
    return q;
}

const char* flag(bool on) {
    return on ? "true" : "false";
}

}  // namespace

std::string_view rawValue(HistoryViewMode mode) {
    return mode == HistoryViewMode::lookups ? "lookups" : "connections";
}

std::optional<HistoryViewMode> historyViewMode(std::string_view raw) {
    if (raw == "connections") return HistoryViewMode::connections;
    if (raw == "lookups") return HistoryViewMode::lookups;
    return std::nullopt;
}

// This key decides what counts as a filter change. A new filter has to be added here, or
// changeFilter would see equal keys and neither notify nor load. redactExport and confirmDelete
// are left out because they do not affect what a load queries.
std::string historyTaskKey(const HistoryViewState& s) {
    std::string key(rawValue(s.mode));
    key += '|';
    key += toString(s.window);
    key += '|';
    key += flag(s.onlyBlocked);
    key += '|';
    key += flag(s.onlyKillSwitch);
    key += '|';
    key += s.direction ? std::string(toString(*s.direction)) : "-";
    key += '|';
    key += s.search;
    key += '|';
    key += s.appKey ? *s.appKey : "-";
    return key;
}

HistoryQuery historyEventsQuery(const HistoryViewState& s) {
    HistoryQuery q = connectionQuery(s, HistoryQuery::Kind::events);
    q.appKey = s.appKey;
    q.limit = kEventsLimit;
    return q;
}

HistoryQuery historyTotalsQuery(const HistoryViewState& s) {
    // appKey is not set, so selecting an app narrows the timeline but not the totals, and the
    // other apps stay in the list to be tapped.
    HistoryQuery q = connectionQuery(s, HistoryQuery::Kind::appTotals);
    q.limit = kTotalsLimit;
    return q;
}

HistoryQuery historyLookupsQuery(const HistoryViewState& s) {
    HistoryQuery q;
    q.kind = HistoryQuery::Kind::dns;
    q.window = s.window;
    if (!s.search.empty()) q.search = s.search;
    q.limit = kLookupsLimit;
    return q;
}

HistoryQuery historyExportQuery(const HistoryViewState& s) {
    HistoryQuery q = connectionQuery(s, HistoryQuery::Kind::events);
    q.search.reset();  // the search field does not narrow the export
    q.appKey = s.appKey;
    q.limit = kExportLimit;
    return q;
}

HistoryScreen::HistoryScreen(AppModel& model) : model_(model) {}

void HistoryScreen::observe(std::function<void(Change)> observer) {
    observers_.push_back(std::move(observer));
}

void HistoryScreen::notify(Change change) {
    for (const auto& observer : observers_) observer(change);
}

void HistoryScreen::start() {
    loadHistory();
}

template <class Edit>
void HistoryScreen::changeFilter(Edit edit) {
    const std::string before = historyTaskKey(state_);
    edit(state_);
    // Setting a filter to the value it already has ends here, without a notice or a query.
    // Otherwise observers hear of the new filter before loadHistory reports that loading has
    // begun.
    if (historyTaskKey(state_) == before) return;
    notify(Change::filters);
    loadHistory();
}

void HistoryScreen::setMode(HistoryViewMode mode) {
    changeFilter([&](HistoryViewState& s) { s.mode = mode; });
}
void HistoryScreen::setWindow(HistoryWindow window) {
    changeFilter([&](HistoryViewState& s) { s.window = window; });
}
void HistoryScreen::setOnlyBlocked(bool on) {
    changeFilter([&](HistoryViewState& s) { s.onlyBlocked = on; });
}
void HistoryScreen::setOnlyKillSwitch(bool on) {
    changeFilter([&](HistoryViewState& s) { s.onlyKillSwitch = on; });
}
void HistoryScreen::setDirection(std::optional<FlowDirection> direction) {
    changeFilter([&](HistoryViewState& s) { s.direction = direction; });
}
void HistoryScreen::setSearch(std::string text) {
    changeFilter([&](HistoryViewState& s) { s.search = std::move(text); });
}
void HistoryScreen::setAppKey(std::optional<std::string> appKey) {
    changeFilter([&](HistoryViewState& s) { s.appKey = std::move(appKey); });
}

void HistoryScreen::tapApp(const std::string& appKey) {
    if (state_.appKey == appKey) {
        setAppKey(std::nullopt);
    } else {
        setAppKey(appKey);
    }
}

void HistoryScreen::setRedactExport(bool on) {
    if (state_.redactExport == on) return;
    state_.redactExport = on;
    notify(Change::redactExport);
}

void HistoryScreen::setConfirmDelete(bool shown) {
    if (state_.confirmDelete == shown) return;
    state_.confirmDelete = shown;
    notify(Change::confirmDelete);
}

void HistoryScreen::loadHistory() {
    // Raising the counter makes every load still waiting stale. If load 1 is waiting when load 2
    // starts, the reply to 1 finds 1 against 2 and is dropped, and the reply to 2 is stored.
    const std::uint64_t generation = ++generation_;
    // When an older load is still waiting, `loading` is already set and stays set; the older load
    // will not clear it, so observers get no second notice.
    if (!state_.loading) {
        state_.loading = true;
        notify(Change::loading);
    }
    std::weak_ptr<int> life = life_;
    // Stores a load's results unless the screen is gone or a newer load has started.
    auto current = [this, life, generation] {
        // The order matters: generation_ belongs to the screen and may be read only once life_ is
        // known to be alive.
        return !life.expired() && generation == generation_;
    };
    auto finish = [this] {
        // Cleared before the first notice, so an observer that reads the state on `results`
        // already sees the load as ended.
        state_.loading = false;
        notify(Change::results);
        notify(Change::loading);
    };
    FilterLink& link = *model_.services().link;

    // In this mode only the lookups are replaced; the events and totals of an earlier load stay in
    // the state.
    if (state_.mode == HistoryViewMode::lookups) {
        link.query(historyLookupsQuery(state_), [current, finish, this](HistoryResult reply) {
            if (!current()) return;
            state_.lookups = std::move(reply.dnsEvents);
            finish();
        });
        return;
    }

    // Both queries go out at once; the results are stored together when both are in.
    struct Pair {
        // An unset optional means the reply has not come yet, while an empty vector is a reply
        // without rows; plain vectors could not tell the two apart.
        std::optional<std::vector<HistoryEvent>> events;
        std::optional<std::vector<AppTotal>> totals;
    };
    auto pair = std::make_shared<Pair>();
    auto storeWhenBoth = [current, finish, pair, this] {
        // Runs after each of the two replies, in whichever order they come. The first finds the
        // other half unset and returns; the second passes and stores both, so the timeline and the
        // totals never show different filters.
        if (!pair->events || !pair->totals || !current()) return;
        state_.events = std::move(*pair->events);
        state_.totals = std::move(*pair->totals);
        finish();
    };
    const HistoryQuery eventsQuery = historyEventsQuery(state_);
    const HistoryQuery totalsQuery = historyTotalsQuery(state_);
    link.query(eventsQuery, [pair, storeWhenBoth](HistoryResult reply) {
        pair->events = std::move(reply.events);
        storeWhenBoth();
    });
    link.query(totalsQuery, [pair, storeWhenBoth](HistoryResult reply) {
        pair->totals = std::move(reply.appTotals);
        storeWhenBoth();
    });
}

void HistoryScreen::deleteHistory() {
    setConfirmDelete(false);
    std::weak_ptr<int> life = life_;
    model_.clearHistory([this, life](const CommandResult&) {
        // The command's result is not looked at, but the screen may have been closed while the
        // command ran, so loadHistory is called only if it still exists.
        if (!life.expired()) loadHistory();
    });
}

void HistoryScreen::exportHistoryCSV(std::shared_ptr<HistoryExportTarget> target) {
    std::weak_ptr<int> life = life_;
    // Taken now as the fallback for a screen that is gone when the rows arrive. The model pointer
    // is copied for the same reason: the toast must be shown without going through `this`, so the
    // model has to outlive the query.
    const bool hideAtStart = state_.redactExport;
    AppModel* model = &model_;
    model_.services().link->query(historyExportQuery(state_), [this, life, hideAtStart, model,
                                                               target](HistoryResult reply) {
        // The choice as it stands when the rows arrive; the screen may be gone by then.
        const bool hide = life.expired() ? hideAtStart : state_.redactExport;
        HistoryCSVWriter csv([&target](std::string_view chunk) { return target->write(chunk); });
        for (const HistoryEvent& event : reply.events) csv.add(event, hide);
        // A refused chunk stops the condition before commit, so an incomplete file is not moved
        // into place. Either failure leads to the same toast, worded by the target.
        if (!csv.finish() || !target->commit()) {
            model->showToast(saveFailedToast(target->errorText()), Tone::danger);
            return;
        }
        model->showToast(exportedToast(csv.rows(), hide), Tone::secure);
    });
}

}  // namespace velmora
