/*
 * Serves the connections screen as a flat list in which app headers and connection rows are told
 * apart by the kind role. Filters, grouping and expanded apps live in settings_, while records,
 * search text and selection stay in the app model. Any change to either leads to update, which
 * plans the whole list anew and applies only the differences to plan_. An entry carries IDs and
 * layout flags, so data looks the record up in the model at the time of the call.
 */
#include "ConnectionsListModel.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include "app/core/quick/ModelValues.hpp"
#include "app/core/quick/QuickAppModel.hpp"
#include "app/screens/activity/ConnectionsCommands.hpp"

namespace velmora {
namespace {

QVariantMap option(const QVariant& value, const char* title) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("title"), QString::fromUtf8(title)}};
}

QString caseText(ConnectionMenuAction action) {
    // These texts go out through contextMenu and come back through trigger, which compares against
    // the same function, so both directions stay in step.
    switch (action) {
        case ConnectionMenuAction::blockDestination: return QStringLiteral("blockDestination");
        case ConnectionMenuAction::allowDestination: return QStringLiteral("allowDestination");
        case ConnectionMenuAction::divider: return QStringLiteral("divider");
        case ConnectionMenuAction::blockDirection: return QStringLiteral("blockDirection");
        case ConnectionMenuAction::copyAddress: return QStringLiteral("copyAddress");
        case ConnectionMenuAction::copyHostName: return QStringLiteral("copyHostName");
    }
    return QStringLiteral("divider");
}

}  // namespace

ConnectionsListModel::ConnectionsListModel(QObject* parent) : QAbstractListModel(parent) {}

QObject* ConnectionsListModel::appModel() const { return model_.data(); }

void ConnectionsListModel::setAppModel(QObject* model) {
    setModel(qobject_cast<QuickAppModel*>(model));
}

void ConnectionsListModel::setModel(QuickAppModel* model) {
    if (model_ == model) return;
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        // The signals can share one loop because their member pointers have the same type. The
        // connected state belongs here since the empty text depends on it, even when no row
        // changes.
        for (auto signal : {&QuickAppModel::connectionsChanged, &QuickAppModel::searchTextChanged,
                            &QuickAppModel::selectedConnectionChanged,
                            &QuickAppModel::connectedChanged})
            connect(model_, signal, this, &ConnectionsListModel::update);
    }
    emit appModelChanged();
    update();
}

// Null without a model; callers must check, or have a reason to know that one is set.
AppModel* ConnectionsListModel::core() const { return model_ ? &model_->core() : nullptr; }

const AppState* ConnectionsListModel::state() const {
    return model_ ? &model_->core().state() : nullptr;
}

QString ConnectionsListModel::direction() const {
    return settings_.filters.direction ? qs(toString(*settings_.filters.direction))
                                       : QStringLiteral("all");
}

void ConnectionsListModel::setDirection(const QString& direction) {
    // A text that does not parse as a direction leaves the optional empty, which direction()
    // reports as "all".
    const auto value = fromString<FlowDirection>(direction.toStdString());
    if (value == settings_.filters.direction) return;
    settings_.filters.direction = value;
    // The setting is already stored, so a listener reading it back gets the new value; the rows
    // follow with update.
    emit filtersChanged();
    update();
}

QString ConnectionsListModel::verdict() const { return qs(toString(settings_.filters.verdict)); }

void ConnectionsListModel::setVerdict(const QString& verdict) {
    const VerdictFilter value =
        fromString<VerdictFilter>(verdict.toStdString()).value_or(VerdictFilter::all);
    if (value == settings_.filters.verdict) return;
    settings_.filters.verdict = value;
    emit filtersChanged();
    update();
}

void ConnectionsListModel::setGrouped(bool grouped) {
    if (grouped == settings_.grouped) return;
    // Grouping changes the plan and not the records, so the same update path inserts or removes
    // the headers.
    settings_.grouped = grouped;
    emit filtersChanged();
    update();
}

QString ConnectionsListModel::countLine() const {
    // The qualified name is needed: inside the class, countLine alone would find this method and
    // not the free function.
    return qs(velmora::countLine(plan_.listedCount, plan_.groupCount));
}

QString ConnectionsListModel::emptyText() const {
    const AppState* s = state();
    return s ? qs(emptyState(s->connected, s->searchText).text) : QString();
}

QVariant ConnectionsListModel::emptyActionLabel() const {
    const AppState* s = state();
    if (!s) return {};
    const auto label = emptyState(s->connected, s->searchText).actionLabel;
    // An invalid QVariant stands for an empty state without an action, which differs from an
    // action with an empty label.
    return label ? QVariant(qs(*label)) : QVariant();
}

QString ConnectionsListModel::title() const { return qs(connectionsTitle()); }
QString ConnectionsListModel::subtitle() const { return qs(connectionsSubtitle()); }
QString ConnectionsListModel::searchPrompt() const { return qs(velmora::searchPrompt()); }
QString ConnectionsListModel::searchHint() const { return qs(searchShortcutHint()); }
QString ConnectionsListModel::seenAsTooltip() const { return qs(velmora::seenAsTooltip()); }
QString ConnectionsListModel::groupLabel() const { return QStringLiteral("Group by app"); }

QVariantList ConnectionsListModel::columnHeads() const {
    QVariantList out;
    for (const auto& head : kConnectionsColumnHeads)
        out.push_back(QVariantMap{{QStringLiteral("title"), qs(head.title)},
                                  {QStringLiteral("width"), head.width},
                                  {QStringLiteral("trailing"), head.trailing},
                                  {QStringLiteral("narrowHides"), head.narrowHides}});
    return out;
}

QVariantList ConnectionsListModel::directionOptions() const {
    // The value "all" is the same text direction() returns without a direction filter, so the
    // current setting can be matched to an option.
    return {option(QStringLiteral("all"), "All"), option(QStringLiteral("outbound"), "Outbound"),
            option(QStringLiteral("inbound"), "Inbound")};
}

QVariantList ConnectionsListModel::verdictOptions() const {
    return {option(QStringLiteral("all"), "Any result"),
            option(QStringLiteral("allowed"), "Allowed"),
            option(QStringLiteral("blocked"), "Blocked")};
}

int ConnectionsListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has rows, and a valid parent must report none.
    return parent.isValid() ? 0 : static_cast<int>(plan_.entries.size());
}

QVariant ConnectionsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ConnectionsListEntry& entry = plan_.entries[static_cast<std::size_t>(index.row())];
    // Answered from the entry alone, so the kind is known even when the record behind it has gone.
    if (role == kindRole) return entry.header ? QStringLiteral("header") : QStringLiteral("row");
    const AppState* s = state();
    if (!s) return {};
    // A header has no record of its own and borrows the group's first one for the app's details.
    const auto found = s->connections.find(entry.header ? entry.group.firstRecord : entry.id);
    // The model's records can already be newer than plan_, for instance while update is still
    // removing rows, so a missing record gives an empty value and not an error.
    if (found == s->connections.end()) return {};
    const ConnectionRecord& r = found->second;
    if (role == appKeyRole) return qs(r.appKey);
    if (entry.header) {
        // Texts only for the headers the view asks about.
        const AppGroupHeaderLook h = appGroupHeaderLook(entry.group, r, entry.expanded);
        switch (role) {
            case appNameRole: return qs(h.appName);
            case appPathRole: return qs(h.appPath);
            case bundlePathRole: return qs(h.bundlePath);
            case destinationsTextRole: return qs(h.destinationsText);
            case outboundCountRole: return static_cast<int>(h.outboundCount);
            case inboundCountRole: return static_cast<int>(h.inboundCount);
            case outboundLabelRole: return qs(h.outboundLabel);
            case inboundLabelRole: return qs(h.inboundLabel);
            case blockedTextRole: return qs(h.blockedText);
            case dataTextRole: return qs(h.dataText);
            case expandedRole: return entry.expanded;
            case chevronRole: return qs(caseName(h.chevron));
            case accessibilityLabelRole: return qs(h.accessibilityLabel);
            case accessibilityHintRole: return qs(h.accessibilityHint);
            default: return {};
        }
    }
    // Roles that need only the record or the entry are answered first, so the row's look is not
    // built for them.
    switch (role) {
        case recordIDRole: return qs(r.id.string());
        case appNameRole: return qs(r.appName);
        case appPathRole: return qs(r.appPath);
        case bundlePathRole: return qs(r.bundlePath.value_or(""));
        case directionRole: return qs(toString(r.direction));
        case scopeRole: return qs(toString(r.scope));
        case routeRole: return qs(toString(r.route));
        case verdictRole: return qs(toString(r.verdict));
        case selectedRole: return entry.selected;
        case indentRole: return entry.indent;
        default: break;
    }
    // Built anew for each remaining role asked for and not cached. dataTextRole is answered here
    // for a row and in the branch above for a header.
    const ConnectionRowLook look = connectionRowLook(r, entry.indent);
    switch (role) {
        case destinationRole: return qs(look.destination);
        case destinationDangerRole: return look.destinationDanger;
        case seenAsRole: return look.showsSeenAs;
        case endpointLineRole: return qs(look.endpointLine);
        case dataTextRole: return qs(look.dataText);
        case rowOpacityRole: return look.opacity;
        case accessibilityLabelRole: return qs(look.accessibilityLabel);
        default: return {};
    }
}

QHash<int, QByteArray> ConnectionsListModel::roleNames() const {
    return {
        {kindRole, "kind"},
        {recordIDRole, "recordID"},
        {appKeyRole, "appKey"},
        {appNameRole, "appName"},
        {appPathRole, "appPath"},
        {bundlePathRole, "bundlePath"},
        {directionRole, "direction"},
        {destinationRole, "destination"},
        {destinationDangerRole, "destinationDanger"},
        {seenAsRole, "seenAs"},
        {endpointLineRole, "endpointLine"},
        {scopeRole, "scope"},
        {routeRole, "route"},
        {dataTextRole, "dataText"},
        {verdictRole, "verdict"},
        {rowOpacityRole, "rowOpacity"},
        {accessibilityLabelRole, "accessibilityLabel"},
        {selectedRole, "selected"},
        {indentRole, "indent"},
        {destinationsTextRole, "destinationsText"},
        {outboundCountRole, "outboundCount"},
        {inboundCountRole, "inboundCount"},
        {outboundLabelRole, "outboundLabel"},
        {inboundLabelRole, "inboundLabel"},
        {blockedTextRole, "blockedText"},
        {expandedRole, "expanded"},
        {chevronRole, "chevron"},
        {accessibilityHintRole, "accessibilityHint"},
    };
}

void ConnectionsListModel::toggleExpanded(const QString& appKey) {
    // The expanded apps belong to settings_ and not to the app model, so no model signal would
    // follow and update is called directly.
    velmora::toggleExpanded(settings_.expanded, appKey.toStdString());
    update();
}

void ConnectionsListModel::toggleSelection(const QString& recordID) {
    AppModel* model = core();
    const auto id = UUID::parse(recordID.toStdString());
    // Text that is not a UUID is ignored in the same way as a missing model.
    if (!model || !id) return;
    // The new selection is worked out from the one the model holds now. The rows' selected flags
    // are not touched here; they change when the model's signal runs update.
    model->setSelectedConnection(toggledSelection(model->state().selectedConnection, *id));
}

// The pointer leads into the model's own map, so it must not be kept across a call that may change
// the records. Null covers a missing model, unreadable text and an unknown ID.
const ConnectionRecord* ConnectionsListModel::record(const QString& recordID) const {
    const AppState* s = state();
    const auto id = UUID::parse(recordID.toStdString());
    if (!s || !id) return nullptr;
    const auto at = s->connections.find(*id);
    return at == s->connections.end() ? nullptr : &at->second;
}

QVariantList ConnectionsListModel::contextMenu(const QString& recordID) const {
    QVariantList out;
    const ConnectionRecord* r = record(recordID);
    // A record that has gone since the row was drawn gives an empty menu.
    if (!r) return out;
    for (const ConnectionMenuItem& item : velmora::contextMenu(*r))
        out.push_back(QVariantMap{{QStringLiteral("action"), caseText(item.action)},
                                  {QStringLiteral("title"), qs(item.title)}});
    return out;
}

void ConnectionsListModel::trigger(const QString& recordID, const QString& action) {
    const ConnectionRecord* r = record(recordID);
    if (!r) return;
    // A copy of the record: the command may change the model's records before it returns.
    const ConnectionRecord copy = *r;
    // The menu is built again for this record, so an action text that its menu does not offer runs
    // nothing.
    for (const ConnectionMenuItem& item : velmora::contextMenu(copy)) {
        if (caseText(item.action) != action) continue;
        // core() cannot be null here, because record() finds a record only through a set model.
        const auto text = runMenuAction(*core(), copy, item.action);
        // Only an action that returns text touches the clipboard; for the others its content stays
        // as it was.
        if (text) {
            if (QClipboard* clipboard = QGuiApplication::clipboard()) {
                clipboard->clear();
                clipboard->setText(qs(*text));
            }
        }
        // Stops at the first matching item, so one trigger runs at most one command.
        return;
    }
}

void ConnectionsListModel::clearSearch() {
    // The list is refreshed by the model's searchTextChanged, not from here.
    if (AppModel* model = core()) model->setSearchText("");
}

void ConnectionsListModel::update() {
    const AppState* s = state();
    // Without a model the next plan is empty, so the rows of the former model are removed below.
    ConnectionsListPlan next = s ? planConnectionsList(*s, settings_, keys_) : ConnectionsListPlan{};
    // Row signals for the differences alone let a view keep its delegates and scroll position,
    // which a full reset would not.
    const ListChanges changes = diffEntries(plan_.entries, next.entries);
    // Removals first, on the old sequence, from the end so earlier indices stay valid.
    for (const auto& range : changes.removals) {
        beginRemoveRows({}, static_cast<int>(range.first), static_cast<int>(range.last));
        // Ranges include their last index while erase excludes its end, hence the + 1. From A B C
        // D to A D E, the removal 1 to 2 leaves A D.
        plan_.entries.erase(plan_.entries.begin() + static_cast<std::ptrdiff_t>(range.first),
                            plan_.entries.begin() + static_cast<std::ptrdiff_t>(range.last) + 1);
        endRemoveRows();
    }
    // Insertions at their new places; what stays already sits in the new order.
    for (const auto& range : changes.insertions) {
        beginInsertRows({}, static_cast<int>(range.first), static_cast<int>(range.last));
        // Insertion indices count in the new sequence, so the same numbers serve as source and
        // target. In the example the insertion 2 to 2 copies E from next, giving A D E. Ranges
        // must come in ascending order for the target position to exist.
        plan_.entries.insert(plan_.entries.begin() + static_cast<std::ptrdiff_t>(range.first),
                             next.entries.begin() + static_cast<std::ptrdiff_t>(range.first),
                             next.entries.begin() + static_cast<std::ptrdiff_t>(range.last) + 1);
        endInsertRows();
    }
    // Now the sequence equals the new one but for what the kept entries show.
    plan_.entries = std::move(next.entries);
    plan_.listedCount = next.listedCount;
    plan_.groupCount = next.groupCount;
    // These indices refer to the new sequence, so they are right only after the removals and
    // insertions. Naming no roles tells the view that any of them may have changed.
    for (std::size_t i : changes.changed) {
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at);
    }
    // Sent even when no row changed, since a new search text can alter the empty text of a list
    // that stays empty. It comes last, when entries and counts agree.
    emit summaryChanged();
}

}  // namespace velmora
