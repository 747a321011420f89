/*
 * Connects the history presenter to QML: getters read the presenter's state, setters pass values
 * to it, and its change notices come back through screenChanged, which emits signals or rebuilds
 * rows. The presenter exists once an app model is set and is started when the component is also
 * complete, whichever comes last. Until then setters do nothing and getters give default or empty
 * values. Rows go from the presenter's state through item structs and rowOf maps into three list
 * models that are created once and refilled.
 */
#include "app/screens/history-settings/quick/HistoryScreenModel.hpp"

#include <QDir>
#include <QStandardPaths>

#include "app/screens/history-settings/quick/HistoryExportFile.hpp"

namespace velmora {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Default-constructed state that getters read before the presenter exists, so the values shown
// then are the struct's own defaults and are not written out a second time here. It is built on
// the first call and stays valid for the whole run, which makes the returned reference usable
// anywhere.
const HistoryViewState& initialState() {
    static const HistoryViewState state;
    return state;
}

// The value is the text that a filter setter parses back; the title is only for display.
QVariantList options(const std::vector<HistoryChoice>& choices) {
    QVariantList list;
    for (const HistoryChoice& c : choices)
        list.append(QVariantMap{{"value", q(c.value)}, {"title", q(c.label)}});
    return list;
}

// Each item as the row its delegate reads, under the key that tells the same item apart.
QVariantMap rowOf(const HistoryTotalsItem& r) {
    // The names after "key" repeat the role list given to totals_ in the constructor, so a new
    // column has to be added in both places.
    return {{"key", r.appKey},
            {"appKey", r.appKey},
            {"appName", r.appName},
            {"connections", q(r.texts.connections)},
            {"destinations", q(r.texts.destinations)},
            {"blocked", q(r.texts.blocked)},
            {"blockedIsZero", r.texts.blockedIsZero},
            {"dataTotal", q(r.texts.data)},
            {"selected", r.selected},
            {"hasIcon", r.hasIcon},
            {"iconPath", r.iconPath},
            {"iconBundlePath", r.iconBundlePath}};
}

QVariantMap rowOf(const HistoryTimelineItem& r) {
    // The stored id in decimal is the key, so an event keeps its row across reloads even when its
    // texts change: id 42 gives "42".
    return {{"key", QString::number(r.id)},
            {"time", q(r.texts.time)},
            {"direction", r.direction},
            {"title", q(r.texts.title)},
            {"titleInDanger", r.texts.titleInDanger},
            {"reason", q(r.texts.reason)},
            {"endpoint", q(r.texts.endpoint)},
            {"verdict", r.verdict}};
}

// Seventeen significant digits are enough to tell any two different doubles apart; fewer could
// give two close look-ups one key. Time 1700000000.25 and name "example.org" give
// "1700000000.25|example.org".
QVariantMap rowOf(const HistoryLookupItem& r) {
    // Look-ups carry no stored id: the same moment and name are the same look-up.
    return {{"key", QString::number(r.time, 'g', 17) + QLatin1Char('|') + q(r.texts.name)},
            {"time", q(r.texts.time)},
            {"name", q(r.texts.name)},
            {"detail", q(r.texts.detail)},
            {"reason", q(r.texts.reason)}};
}

// Overload resolution on the item type picks the matching rowOf, so a new kind of item needs only
// its own overload. The order of the items is kept.
template <class Item>
QList<QVariantMap> rowsOf(const std::vector<Item>& items) {
    QList<QVariantMap> rows;
    rows.reserve(static_cast<qsizetype>(items.size()));
    for (const Item& item : items) rows.push_back(rowOf(item));
    return rows;
}

}  // namespace

// The list models are made here, before any app model is known, because their properties are
// declared CONSTANT: QML may read a pointer once and keep it.
HistoryScreenModel::HistoryScreenModel(QObject* parent)
    : QObject(parent),
      totals_(std::make_unique<KeyedRowsModel>(
          QStringList{"appKey", "appName", "connections", "destinations", "blocked",
                      "blockedIsZero", "dataTotal", "selected", "hasIcon", "iconPath",
                      "iconBundlePath"})),
      events_(std::make_unique<KeyedRowsModel>(QStringList{
          "time", "direction", "title", "titleInDanger", "reason", "endpoint", "verdict"})),
      lookups_(std::make_unique<KeyedRowsModel>(
          QStringList{"time", "name", "detail", "reason"})) {}

HistoryScreenModel::~HistoryScreenModel() = default;

void HistoryScreenModel::setAppModel(QuickAppModel* model) {
    // Null is ignored, so a model once set cannot be cleared this way. Setting the same model
    // again must not rebuild the presenter, which would lose the chosen filters.
    if (appModel_ == model || !model) return;
    // Without this the previous model would go on refreshing rows and texts that now belong to
    // another one.
    if (appModel_) disconnect(appModel_, nullptr, this, nullptr);
    appModel_ = model;
    // Replacing the presenter also replaces its state, which is why the signals further down are
    // emitted although no filter was edited.
    screen_ = std::make_unique<HistoryScreen>(model->core());
    // Capturing this is possible because this object owns the presenter.
    screen_->observe([this](HistoryScreen::Change c) { screenChanged(c); });
    connect(model, &QuickAppModel::connectedChanged, this, [this] { emit connectedChanged(); });
    // The subtitle names the retention days, which are part of the policy.
    connect(model, &QuickAppModel::policyChanged, this, &HistoryScreenModel::subtitleChanged);
    // Icons are looked up in the app list, not in the totals, so a change there has to rebuild the
    // totals rows even when no new history was loaded.
    connect(model, &QuickAppModel::appsChanged, this, [this] { totals_->setRows(rowsOf(totalsItems())); });
    emit appModelChanged();
    emit filtersChanged();
    emit subtitleChanged();
    emit connectedChanged();
    // A model that arrives after completion is started here; one that was bound in QML beforehand
    // is started by componentComplete.
    if (complete_) screen_->start();
}

void HistoryScreenModel::componentComplete() {
    // Remembered even without a presenter, so that a later setAppModel knows it has to start the
    // new one itself.
    complete_ = true;
    if (screen_) screen_->start();
}

void HistoryScreenModel::screenChanged(HistoryScreen::Change change) {
    switch (change) {
        case HistoryScreen::Change::filters:
            // The selected app is one of the filters. Its highlight is updated first, so handlers
            // of filtersChanged already find the new rows.
            refreshSelection();
            emit filtersChanged();
            break;
        case HistoryScreen::Change::results:
            storeRows();
            break;
        case HistoryScreen::Change::loading:
            // The count texts and the empty flags depend on loading as well as on the rows, so
            // both signals are needed.
            emit loadingChanged();
            emit countsChanged();
            break;
        case HistoryScreen::Change::confirmDelete:
            emit confirmDeleteChanged();
            break;
        case HistoryScreen::Change::redactExport:
            emit redactExportChanged();
            break;
    }
}

// Joins the totals in the presenter's state with the app list to add icon paths, and marks the app
// that is the current filter. Gives an empty list without a presenter.
std::vector<HistoryTotalsItem> HistoryScreenModel::totalsItems() const {
    std::vector<HistoryTotalsItem> items;
    if (!screen_) return items;
    const HistoryViewState& s = screen_->state();
    const auto& apps = screen_->model().state().apps;
    items.reserve(s.totals.size());
    for (const AppTotal& t : s.totals) {
        HistoryTotalsItem item;
        item.appKey = q(t.appKey);
        item.appName = q(t.appName);
        item.texts = totalsRow(t);
        // With no app filter no row is selected.
        item.selected = s.appKey && *s.appKey == t.appKey;
        // History can name an app that is not in the app list; its row stays, with hasIcon false
        // and empty paths.
        if (auto it = apps.find(t.appKey); it != apps.end()) {
            item.hasIcon = true;
            item.iconPath = q(it->second.identity.path);
            item.iconBundlePath = q(it->second.identity.bundlePath.value_or(""));
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Needs a presenter; it is reached only through the presenter's own observer, so screen_ is set by
// then.
void HistoryScreenModel::storeRows() {
    const HistoryViewState& s = screen_->state();
    // Read once, so that all rows of one refresh are worded against the same moment.
    const Date now = screen_->model().now();
    totals_->setRows(rowsOf(totalsItems()));
    std::vector<HistoryTimelineItem> events;
    events.reserve(s.events.size());
    for (const HistoryEvent& e : s.events) {
        // Direction and verdict are both strings in an aggregate, so swapping them would still
        // compile; the order must follow the fields of HistoryTimelineItem.
        events.push_back({e.id, QString::fromUtf8(toString(e.direction).data()),
                          QString::fromUtf8(toString(e.verdict).data()), timelineRow(e, now)});
    }
    events_->setRows(rowsOf(events));
    std::vector<HistoryLookupItem> lookups;
    lookups.reserve(s.lookups.size());
    for (const DNSEvent& e : s.lookups)
        lookups.push_back({e.time.secondsSince1970, lookupRow(e, now)});
    lookups_->setRows(rowsOf(lookups));
    // Comes after the rows are set, since the counts are read from the list models and would
    // otherwise still be the old ones.
    emit countsChanged();
}

void HistoryScreenModel::refreshSelection() {
    // Only the highlight follows the selected app at once; the rows follow the next load.
    if (screen_) totals_->setRows(rowsOf(totalsItems()));
}

bool HistoryScreenModel::connected() const {
    // The pointer turns null when the app model is destroyed, and that reads as not connected.
    return appModel_ && appModel_->connected();
}

QString HistoryScreenModel::mode() const {
    return QString::fromUtf8(
        rawValue(screen_ ? screen_->state().mode : initialState().mode).data());
}
void HistoryScreenModel::setMode(const QString& mode) {
    // Text that names no mode is ignored and the current mode stays. No signal is emitted here:
    // the presenter reports the change through screenChanged.
    if (auto m = historyViewMode(mode.toStdString()); m && screen_) screen_->setMode(*m);
}
QString HistoryScreenModel::window() const {
    const HistoryWindow w = screen_ ? screen_->state().window : initialState().window;
    return QString::fromUtf8(toString(w).data());
}
void HistoryScreenModel::setWindow(const QString& window) {
    if (auto w = fromString<HistoryWindow>(window.toStdString()); w && screen_)
        screen_->setWindow(*w);
}
QString HistoryScreenModel::direction() const {
    const auto& d = screen_ ? screen_->state().direction : initialState().direction;
    return d ? QString::fromUtf8(toString(*d).data()) : QString();
}
void HistoryScreenModel::setDirection(const QString& direction) {
    if (!screen_) return;
    // Empty text clears the filter to both directions, while unknown text falls through to the
    // parse below and changes nothing.
    if (direction.isEmpty()) return screen_->setDirection(std::nullopt);
    if (auto d = fromString<FlowDirection>(direction.toStdString())) screen_->setDirection(*d);
}
bool HistoryScreenModel::onlyBlocked() const {
    return screen_ && screen_->state().onlyBlocked;
}
void HistoryScreenModel::setOnlyBlocked(bool on) {
    if (screen_) screen_->setOnlyBlocked(on);
}
bool HistoryScreenModel::onlyKillSwitch() const {
    return screen_ && screen_->state().onlyKillSwitch;
}
void HistoryScreenModel::setOnlyKillSwitch(bool on) {
    if (screen_) screen_->setOnlyKillSwitch(on);
}
QString HistoryScreenModel::search() const {
    return screen_ ? q(screen_->state().search) : QString();
}
void HistoryScreenModel::setSearch(const QString& text) {
    if (screen_) screen_->setSearch(text.toStdString());
}
QString HistoryScreenModel::appKey() const {
    return screen_ && screen_->state().appKey ? q(*screen_->state().appKey) : QString();
}
void HistoryScreenModel::setAppKey(const QString& appKey) {
    if (!screen_) return;
    // An app filter is either absent or a key; empty text is turned into absent so that it is not
    // taken for an app with an empty key.
    if (appKey.isEmpty()) return screen_->setAppKey(std::nullopt);
    screen_->setAppKey(appKey.toStdString());
}
QString HistoryScreenModel::taskKey() const {
    return q(historyTaskKey(screen_ ? screen_->state() : initialState()));
}
bool HistoryScreenModel::loading() const {
    return screen_ && screen_->state().loading;
}
bool HistoryScreenModel::confirmDelete() const {
    return screen_ && screen_->state().confirmDelete;
}
void HistoryScreenModel::setConfirmDelete(bool shown) {
    if (screen_) screen_->setConfirmDelete(shown);
}
bool HistoryScreenModel::redactExport() const {
    // Falls back to the state's default and not to plain false, so the switch shows the same value
    // before and after the presenter arrives unless the presenter starts with another one.
    return screen_ ? screen_->state().redactExport : initialState().redactExport;
}
void HistoryScreenModel::setRedactExport(bool on) {
    if (screen_) screen_->setRedactExport(on);
}

QVariantList HistoryScreenModel::modeOptions() const {
    return options(historyModeChoices());
}
QVariantList HistoryScreenModel::windowOptions() const {
    return options(historyWindowChoices());
}
QVariantList HistoryScreenModel::directionOptions() const {
    return options(historyDirectionChoices());
}
QString HistoryScreenModel::subtitle() const {
    // Seven days stand in until the policy can be read.
    const std::int64_t days =
        screen_ ? screen_->model().state().policy.settings.historyRetentionDays : 7;
    return q(historySubtitle(days));
}
QString HistoryScreenModel::timelineCount() const {
    // Counts the rows of the list model and not the presenter's state, so the text agrees with
    // what the view holds.
    return q(historyCountText(events_->rowCount(), loading(), true));
}
QString HistoryScreenModel::lookupsCount() const {
    return q(historyCountText(lookups_->rowCount(), loading(), false));
}
bool HistoryScreenModel::timelineEmpty() const {
    // Stays false during a load, so the placeholder does not flash up before the first rows
    // arrive.
    return events_->rowCount() == 0 && !loading();
}
bool HistoryScreenModel::lookupsEmpty() const {
    return lookups_->rowCount() == 0 && !loading();
}
QString HistoryScreenModel::timelineEmptyText() const {
    // The qualified name is needed: the member of the same name hides the free function inside the
    // class.
    return q(velmora::timelineEmptyText(connected()));
}
QString HistoryScreenModel::lookupsEmptyText() const {
    return q(velmora::lookupsEmptyText(connected()));
}
QString HistoryScreenModel::deleteTitle() const {
    return q(deleteHistoryTitle());
}
QString HistoryScreenModel::deleteMessage() const {
    return q(deleteHistoryMessage());
}
QString HistoryScreenModel::deleteAction() const {
    return q(deleteHistoryAction());
}
QString HistoryScreenModel::exportFileName() const {
    return kHistoryExportFileName;
}

QUrl HistoryScreenModel::exportDefaultFile() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt returns an empty path when it cannot determine the documents folder; the home folder is
    // used then.
    if (folder.isEmpty()) folder = QDir::homePath();
    return QUrl::fromLocalFile(QDir(folder).filePath(exportFileName()));
}

void HistoryScreenModel::tapApp(const QString& appKey) {
    if (screen_) screen_->tapApp(appKey.toStdString());
}

void HistoryScreenModel::deleteHistory() {
    if (screen_) screen_->deleteHistory();
}

void HistoryScreenModel::exportTo(const QUrl& file) {
    // An empty address means that no file was chosen, so nothing is written.
    if (!screen_ || !file.isValid() || file.isEmpty()) return;
    // Shared ownership lets the presenter hold the file object after this call has returned.
    screen_->exportHistoryCSV(std::make_shared<HistoryExportFile>(file.toLocalFile()));
}

}  // namespace velmora
