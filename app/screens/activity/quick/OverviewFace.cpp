/*
 * Gathers what the overview shows from the app model and hands user actions back to that model's
 * core. Model signals go through scheduleRefresh, which queues a single refresh; the two setters
 * and the constructor call refresh directly. A refresh rebuilds the text fields first and then the
 * three row lists, of which the style decides which are filled. The model is held as a plain
 * pointer and not owned, so it has to outlive the face; with a null model, refreshes and actions
 * do nothing.
 */
#include "OverviewFace.hpp"

#include <QMetaObject>
#include <QVector>

#include "app/core/DerivedViews.hpp"
#include "app/core/quick/ModelValues.hpp"
#include "app/core/quick/QuickAppModel.hpp"
#include "app/screens/activity/DestinationGroups.hpp"
#include "app/screens/activity/OverviewActions.hpp"
#include "app/screens/activity/OverviewTexts.hpp"
#include "app/screens/activity/ReviewList.hpp"
#include "app/screens/activity/SignalOverviewTexts.hpp"

namespace velmora {
namespace {

// The glass destinations card shows this many groups.
constexpr std::size_t kGlassDestinationRows = 8;
// A group's stacked icons.
constexpr std::size_t kDestinationIcons = 3;

QString toneName(Tone tone) { return qs(caseName(tone)); }
// A missing tone becomes an invalid QVariant, which QML reads as undefined, not as an empty name.
QVariant toneValue(const std::optional<Tone>& tone) {
    return tone ? QVariant(toneName(*tone)) : QVariant();
}

QVariantMap destinationRow(const DestinationGroup& group) {
    QVariantList icons;
    // Takes the group's first apps in their given order: a group of five apps yields three icons,
    // a group of two yields two.
    for (std::size_t i = 0; i < group.apps.size() && i < kDestinationIcons; ++i) {
        const ConnectionRecord& app = group.apps[i];
        icons.push_back(QVariantMap{
            {"path", qs(app.appPath)},
            {"bundlePath", app.bundlePath ? qs(*app.bundlePath) : QString()},
        });
    }
    // Both figures are filled whatever the style, so the row has the same entries on either board.
    const DestinationTraffic traffic = destinationTraffic(group);
    const DestinationTraffic data = signalDestinationData(group);
    return {
        {"key", qs(group.id())},
        {"destination", qs(group.destination)},
        {"direction", qs(toString(group.direction))},
        {"directionMark", qs(directionMark(group.direction))},
        {"detail", qs(destinationDetailLine(group))},
        {"traffic", qs(traffic.text)},
        {"trafficBlocked", traffic.blocked},
        {"data", qs(data.text)},
        {"dataBlocked", data.blocked},
        {"accessibleName", qs(destinationAccessibilityLabel(group))},
        {"icons", icons},
    };
}

// The texts are computed against now, so a row can differ from one refresh to the next while its
// profile stays the same.
QVariantMap reviewRow(const AppProfile& profile, Date now) {
    const ReviewRowTexts texts = reviewRowTexts(profile, now);
    return {
        {"key", qs(profile.key())},
        {"name", qs(profile.identity.displayName)},
        {"path", qs(profile.identity.path)},
        {"bundlePath", profile.identity.bundlePath ? qs(*profile.identity.bundlePath) : QString()},
        {"detail", qs(texts.detail)},
        {"changed", texts.changed},
    };
}

QVariantMap logRow(const ConnectionRecord& record) {
    const DecisionLogRow row = decisionLogRow(record);
    return {
        {"key", qs(record.id.string())},
        {"time", qs(row.time)},
        {"mark", qs(row.mark)},
        {"markTone", toneName(row.markTone)},
        {"description", qs(row.description)},
        {"blocked", row.blocked},
    };
}

QuickAppModel* sharedModel() { return QuickAppModel::create(nullptr, nullptr); }

}  // namespace

OverviewFace::OverviewFace(QObject* parent) : OverviewFace(sharedModel(), parent) {}

OverviewFace::OverviewFace(QuickAppModel* model, QObject* parent)
    : QObject(parent), model_(model) {
    // Without a model nothing is connected and the fields keep their initial values.
    if (!model_) return;
    // Every published change that the overview shows; the once-a-second throughput sample
    // also ages the destinations and the review rows' "first seen" times.
    connect(model_, &QuickAppModel::derivedChanged, this, &OverviewFace::scheduleRefresh);
    connect(model_, &QuickAppModel::dnsChanged, this, &OverviewFace::scheduleRefresh);
    // The first fill runs directly, so the fields and lists hold data before the event loop
    // delivers any change.
    refresh();
}

// Refreshes at once instead of queueing, so the lists already fit the new style when the setter
// returns.
void OverviewFace::setSignalStyle(bool signalStyle) {
    if (signalStyle_ == signalStyle) return;
    signalStyle_ = signalStyle;
    refresh();
}

void OverviewFace::setFilter(const QString& filter) {
    if (filter_ == filter) return;
    filter_ = filter;
    refresh();
}

// Collapses a burst into one pass: if derivedChanged and dnsChanged both arrive before the event
// loop runs, the second finds the flag set and queues nothing. Qt drops the queued call if the
// face is destroyed first.
void OverviewFace::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &OverviewFace::refresh, Qt::QueuedConnection);
}

void OverviewFace::refresh() {
    // Cleared before any work, so a change signalled during the refresh can queue another one
    // instead of being lost.
    refreshPending_ = false;
    if (!model_) return;
    // The snapshot has to be taken before refreshTexts overwrites the fields it is compared with.
    const QVariantList before = texts();
    refreshTexts();
    // The lists stay out of the comparison below, since they are models of their own and report
    // their row changes themselves.
    refreshLists();
    // Most ticks change nothing the texts show; views that repeat over a list would otherwise
    // make their rows again each second.
    if (texts() != before) emit changed();
}

// A new property that notifies through changed has to be added here too, or a refresh that alters
// only that value emits nothing. The order of the entries is free, as both snapshots come from
// this function.
QVariantList OverviewFace::texts() const {
    return {signalStyle_,    filter_,     firewallState_,         headline_,   stateTitle_,
            orbLabel_,       canTurnOn_,  detailLine_,            chips_,      tiles_,
            statusRows_,     stateWord_,  destinationsEmptyText_, rateText_,   reviewCount_};
}

void OverviewFace::refreshTexts() {
    const AppModel& core = model_->core();
    const AppState& state = core.state();
    const FirewallState firewall = core.firewallState();
    firewallState_ = qs(caseName(firewall));
    headline_ = qs(core.statusHeadline());
    stateTitle_ = qs(overviewStateTitle(firewall));
    orbLabel_ = qs(overviewOrbLabel(firewall));
    canTurnOn_ = overviewCanTurnOn(firewall);
    detailLine_ = qs(overviewDetailLine(state));
    // The list fields persist between refreshes and are appended to, so each is emptied first;
    // otherwise the entries would pile up with every pass.
    chips_.clear();
    for (const OverviewChip& chip : overviewChips(state, firewall)) {
        chips_.push_back(QVariantMap{{"label", qs(chip.label)}, {"tone", toneName(chip.tone)}});
    }
    tiles_.clear();
    for (const OverviewTile& tile : overviewTiles(state)) {
        // A tile without a unit carries an invalid value, which a view can tell apart from an
        // empty text.
        tiles_.push_back(QVariantMap{
            {"label", qs(tile.label)},
            {"value", qs(tile.value)},
            {"unit", tile.unit ? QVariant(qs(*tile.unit)) : QVariant()},
            {"detail", qs(tile.detail)},
            {"target", qs(rawValue(tile.target))},
        });
    }
    // The namespace is spelled out because the getter of the same name would hide the free
    // function here.
    destinationsEmptyText_ = qs(velmora::destinationsEmptyText(state.connected));
    // Counted in both styles, although refreshLists fills the review rows only for the glass one.
    reviewCount_ = static_cast<int>(reviewList(state).count);
    stateWord_ = qs(signalWord(firewall));
    statusRows_.clear();
    for (const SignalStatusRow& row : signalStatusRows(state, firewall)) {
        statusRows_.push_back(QVariantMap{
            {"label", qs(row.label)}, {"value", qs(row.value)}, {"tone", toneValue(row.tone)}});
    }
    rateText_ = qs(signalRateText(state.downSeries, state.upSeries));
}

void OverviewFace::refreshLists() {
    const AppModel& core = model_->core();
    const AppState& state = core.state();
    // Read once, so that the destinations and the review rows are aged against the same moment.
    const Date now = core.now();

    // An empty optional stands for both directions. The signal style forces it, so a filter set
    // earlier has no effect there but is kept for a return to the glass style.
    const std::optional<FlowDirection> direction =
        signalStyle_ ? std::nullopt : fromString<FlowDirection>(filter_.toStdString());
    QVector<QVariantMap> destinationRows;
    for (const DestinationGroup& group :
         groupDestinations(state, direction,
                           signalStyle_ ? kSignalDestinationRows : kGlassDestinationRows, now)) {
        destinationRows.push_back(destinationRow(group));
    }
    destinations_.setRows(destinationRows);

    // In the signal style the list stays empty and is still applied below, which clears the review
    // rows left from the glass style. The log works the same way with the styles swapped.
    QVector<QVariantMap> reviewRows;
    if (!signalStyle_) {
        for (const AppProfile& profile : reviewList(state).entries) {
            reviewRows.push_back(reviewRow(profile, now));
        }
    }
    reviews_.setRows(reviewRows);

    QVector<QVariantMap> logRows;
    if (signalStyle_) {
        for (const ConnectionRecord& record : sortedConnections(state)) {
            // Checked before appending, so the log never exceeds the limit; the rows kept are the
            // first ones in the order sortedConnections gives. The cast is there because Qt
            // container sizes are signed.
            if (static_cast<std::size_t>(logRows.size()) == kDecisionLogRows) break;
            logRows.push_back(logRow(record));
        }
    }
    log_.setRows(logRows);
}

void OverviewFace::submitSearch() {
    if (model_) submitOverviewSearch(model_->core());
}

// A name that matches no section is ignored and the current section stays.
void OverviewFace::openSection(const QString& section) {
    if (!model_) return;
    if (auto target = appSectionFromRaw(section.toStdString())) model_->core().setSection(*target);
}

void OverviewFace::openDestination(const QString& destination) {
    if (model_) velmora::openDestination(model_->core(), destination.toStdString());
}

void OverviewFace::reviewApp(const QString& appKey) {
    if (model_) velmora::reviewApp(model_->core(), appKey.toStdString());
}

// Differs from allowApp only in the action passed; both go through setReviewPermission.
void OverviewFace::blockApp(const QString& appKey) {
    if (model_) setReviewPermission(model_->core(), appKey.toStdString(), RuleAction::block);
}

void OverviewFace::allowApp(const QString& appKey) {
    if (model_) setReviewPermission(model_->core(), appKey.toStdString(), RuleAction::allow);
}

// Expects the text form of a record's id, which is what logRow stores as the row's key. Text that
// does not parse as a UUID is ignored.
void OverviewFace::openLogRecord(const QString& id) {
    if (!model_) return;
    if (auto uuid = UUID::parse(id.toStdString())) velmora::openLogRecord(model_->core(), *uuid);
}

void OverviewFace::turnOnFirewall() {
    if (model_) velmora::turnOnFirewall(model_->core());
}

}  // namespace velmora
