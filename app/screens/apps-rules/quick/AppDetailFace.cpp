/*
 * Gathers what QML shows of one app, as rows for its destinations and rules plus one snapshot of
 * the rest, and turns clicks into calls on the app model. A new model or key goes through
 * startOver(), which clears the history and calls load(); the reply reaches landed(), and that,
 * like the model's own signals, ends in follow(). There both row lists are rebuilt before the
 * snapshot, because computeShown() counts the rule rows. Actions on the app itself look it up
 * again through profile() and do nothing when it is gone.
 */
#include "AppDetailFace.hpp"

#include <algorithm>

#include "app/core/quick/ModelValues.hpp"
#include "app/screens/apps-rules/AppDestinations.hpp"
#include "app/screens/apps-rules/AppDetailTexts.hpp"
#include "app/screens/apps-rules/AppPermissions.hpp"
#include "app/screens/apps-rules/AppRulesCard.hpp"

namespace velmora {
namespace {

QString optionalText(const std::optional<std::string>& text) {
    return text ? qs(*text) : QString();
}

// No action becomes an empty string, which setPermission() reads back as no action, so a value
// from the permission rows or options can be handed straight back.
QString actionName(std::optional<RuleAction> action) {
    return action ? qs(toString(*action)) : QString();
}

}  // namespace

// The names listed are the map keys follow() fills in for each row, so a role added here needs its
// value there too.
AppDetailFace::AppDetailFace(QObject* parent)
    : QObject(parent),
      destinations_({"direction", "destination", "subtitle", "blocked", "traffic", "menuLabel",
                     "offersRule", "items"},
                    "key", this),
      rules_({"action", "summary", "summaryColor", "until"}, "key", this) {}

AppDetailFace::~AppDetailFace() = default;

void AppDetailFace::setAppModel(QObject* appModel) {
    auto* model = qobject_cast<QuickAppModel*>(appModel);
    if (model == source_) return;
    // Without this the old model would go on calling follow() here, and coming back to it later
    // would connect each signal twice.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = model;
    // The loader was built on the old model's link, so it goes before a new one is made. With no
    // model there is no loader, and load() then returns at once.
    load_.reset();
    if (source_) {
        load_ = std::make_unique<AppHistoryLoad>(*source_->core().services().link);
        for (auto signal : {&QuickAppModel::appsChanged, &QuickAppModel::policyChanged,
                            &QuickAppModel::derivedChanged}) {
            connect(source_, signal, this, &AppDetailFace::follow);
        }
    }
    // Forgetting the key makes startOver() load again although appKey_ is the same, since the
    // totals came from the previous model.
    startedFor_.clear();
    emit appModelChanged();
    startOver();
}

void AppDetailFace::setAppKey(const QString& appKey) {
    if (appKey == appKey_) return;
    appKey_ = appKey;
    emit appKeyChanged();
    startOver();
}

// Null stands for no model, no key or an app the model does not list. The pointer leads into the
// model's own state, so use it at once and do not keep it across a change of that state.
const AppProfile* AppDetailFace::profile() const {
    if (!source_ || appKey_.isEmpty()) return nullptr;
    const auto& apps = source_->core().state().apps;
    const auto found = apps.find(appKey_.toStdString());
    return found == apps.end() ? nullptr : &found->second;
}

void AppDetailFace::startOver() {
    // If nothing has to start over, only the rows and the snapshot are refreshed. startedFor_
    // keeps its key while appKey_ is empty: going from "a" to "" and back to "a" keeps the chosen
    // window and the totals, while going on to "b" resets both.
    if (!source_ || appKey_.isEmpty() || appKey_ == startedFor_) {
        follow();
        return;
    }
    startedFor_ = appKey_;
    window_ = HistoryWindow::day;
    totals_.reset();
    destinationTotals_.clear();
    load();
}

void AppDetailFace::load() {
    if (!load_) return;
    load_->start(appKey_.toStdString(), window_,
                 [this](AppHistoryFigures figures) { landed(std::move(figures)); });
    // loading() asks load_, so the signal has to come after start(). It also announces a new
    // window_ and, after startOver(), the cleared totals.
    emit historyChanged();
    follow();
}

void AppDetailFace::landed(AppHistoryFigures figures) {
    totals_ = std::move(figures.totals);
    destinationTotals_ = std::move(figures.destinations);
    emit historyChanged();
    follow();
}

void AppDetailFace::follow() {
    // Entry i of the keys belongs to entry i of destinationTotals_, which quickRule() relies on.
    // With no profile the keys and both row lists come out empty.
    destinationKeys_.clear();
    QList<QVariantMap> destinationRows;
    QList<QVariantMap> ruleRows;
    if (const AppProfile* app = profile()) {
        const AppModel& m = *model();
        const Date now = m.now();
        for (const DestinationTotal& d : destinationTotals_) {
            const DestinationRowTexts texts = destinationRowTexts(d, now);
            QVariantList items;
            for (const QuickRuleItem& item : quickRuleItems(d)) {
                items.append(QVariantMap{{"action", qs(toString(item.action))},
                                         {"title", qs(item.title)}});
            }
            // The history lists each direction and destination once; should a peer repeat
            // one, the repeat gets a key of its own rather than being lost.
            QString key = qs(d.identifier());
            // Counts up until the key is free: three totals with the identifier x get x, x#2 and
            // x#3, the third finding x#2 taken.
            for (int n = 2; std::find(destinationKeys_.begin(), destinationKeys_.end(), key) !=
                            destinationKeys_.end();
                 ++n) {
                key = qs(d.identifier()) + "#" + QString::number(n);
            }
            destinationKeys_.push_back(key);
            destinationRows.push_back(
                {{"key", key},
                 {"direction", qs(toString(d.direction))},
                  {"destination", qs(texts.destination)},
                  {"subtitle", qs(texts.subtitle)},
                  {"blocked", optionalText(texts.blocked)},
                  {"traffic", qs(texts.traffic)},
                  {"menuLabel", qs(texts.menuLabel)},
                  {"offersRule", offersQuickRule(d)},
                  {"items", items}});
        }
        for (const FirewallRule& rule : rulesForApp(m.state().policy, app->key())) {
            const AppRuleRowTexts texts = appRuleRowTexts(rule, *m.services().calendar);
            ruleRows.push_back({{"key", qs(rule.id.string())},
                                {"action", qs(toString(rule.action))},
                                {"summary", qs(texts.summary)},
                                {"summaryColor", qs(texts.summaryColor)},
                                {"until", optionalText(texts.until)}});
        }
    }
    destinations_.setRows(destinationRows);
    rules_.setRows(ruleRows);
    Shown next = computeShown();
    if (next == shown_) return;
    shown_ = std::move(next);
    emit changed();
}

AppDetailFace::Shown AppDetailFace::computeShown() const {
    Shown out;
    const AppProfile* app = profile();
    // Without an app the defaults stand, so present is false and the rest is empty. follow()
    // announces that once and then finds no difference.
    if (!app) return out;
    const AppModel& m = *model();
    const AppIdentity& id = app->identity;
    out.present = true;
    out.header = {{"displayName", qs(id.displayName)},
                  {"trustLabel", qs(id.trustLabel())},
                  {"identityLine", qs(identityLine(id))},
                  {"path", qs(id.path)},
                  {"bundlePath", optionalText(id.bundlePath)}};
    // Without a notice the property stays an invalid QVariant, and a notice without a button text
    // leaves actionLabel out of the map, so QML has to allow for both.
    if (const auto notice = appNotice(*app, m.now())) {
        QVariantMap map{{"tone", qs(notice->tone)},
                        {"title", qs(notice->title)},
                        {"message", qs(notice->message)}};
        if (notice->actionLabel) map.insert("actionLabel", qs(*notice->actionLabel));
        out.notice = map;
    }
    // This is only a flag for QML: the permission rows are filled in below whatever it says.
    out.showPermissions = !id.isVendorSigned();
    for (const PermissionRowTexts& row : velmora::permissionRows()) {
        out.permissionRows.append(QVariantMap{
            {"direction", qs(toString(row.direction))},
            {"title", qs(row.title)},
            {"explanation", qs(row.explanation)},
            {"selection", actionName(m.appRuleAction(app->key(), row.direction))}});
    }
    out.footnote = qs(permissionsFootnote(m.state().policy.settings.newAppMode));
    out.rulesCount = QString::number(rules_.count());
    if (rules_.count() == 0) out.rulesEmptyText = qs(noAppRulesText(id));
    for (const FactRow& row : appFacts(*app, m.now())) {
        out.facts.append(QVariantMap{{"label", qs(row.label)}, {"value", qs(row.value)}});
    }
    return out;
}

QVariantList AppDetailFace::permissionOptions() const {
    QVariantList out;
    // The velmora:: is needed because inside the class the plain name finds this method and not
    // the free function. The same goes for the other qualified calls here.
    for (const PermissionOption& option : velmora::permissionOptions()) {
        out.append(QVariantMap{{"value", actionName(option.value)}, {"title", qs(option.title)}});
    }
    return out;
}

QString AppDetailFace::window() const { return qs(toString(window_)); }

QVariantList AppDetailFace::windowOptions() const {
    QVariantList out;
    for (const WindowOption& option : velmora::windowOptions()) {
        out.append(QVariantMap{{"value", qs(toString(option.value))}, {"title", qs(option.title)}});
    }
    return out;
}

QVariantList AppDetailFace::tiles() const {
    QVariantList out;
    for (const TileTexts& tile : totalsTiles(totals_, window_)) {
        QVariantMap map{{"label", qs(tile.label)},
                        {"value", qs(tile.value)},
                        {"detail", qs(tile.detail)}};
        if (tile.unit) map.insert("unit", qs(*tile.unit));
        out.append(map);
    }
    return out;
}

QString AppDetailFace::destinationsEmptyText() const {
    // With destinations to list there is no text. Otherwise it depends on whether a load is
    // running and on the window, so it changes with historyChanged.
    if (!destinationTotals_.empty()) return {};
    return qs(velmora::destinationsEmptyText(loading(), window_));
}

void AppDetailFace::chooseWindow(const QString& window) {
    const auto value = fromString<HistoryWindow>(window.toStdString());
    // Choosing the current window again does not load. For a new one, unlike in startOver(), the
    // earlier totals stay until landed() replaces them.
    if (!value || *value == window_) return;
    window_ = *value;
    load();
}

void AppDetailFace::setPermission(const QString& direction, const QString& action) {
    const AppProfile* app = profile();
    const auto dir = fromString<FlowDirection>(direction.toStdString());
    if (!app || !dir) return;
    std::optional<RuleAction> value;
    if (!action.isEmpty()) {
        value = fromString<RuleAction>(action.toStdString());
        // Text that names no action has to stop here: passed on, the empty optional would be taken
        // as a choice of the default.
        if (!value) return;
    }
    model()->setAppPermission(app->key(), *dir, value);
}

void AppDetailFace::runNoticeAction() {
    const AppProfile* app = profile();
    if (!app) return;
    // The notice is worked out afresh and not read from shown_, so the action fits the app's state
    // at the moment of the click.
    const auto notice = appNotice(*app, model()->now());
    if (!notice) return;
    if (notice->action == NoticeAction::trustThisVersion) model()->trustChangedApp(app->key());
    if (notice->action == NoticeAction::markReviewed) model()->markReviewed(app->key());
}

void AppDetailFace::quickRule(const QString& destinationKey, const QString& action) {
    const AppProfile* app = profile();
    const auto value = fromString<RuleAction>(action.toStdString());
    if (!app || !value) return;
    // The row is found by its key and the total taken at the same index. Checking both sizes keeps
    // the index valid when the totals have been replaced but follow() has not yet rebuilt the
    // keys.
    for (std::size_t i = 0; i < destinationKeys_.size() && i < destinationTotals_.size(); ++i) {
        if (destinationKeys_[i] != destinationKey) continue;
        sendQuickRule(*model(), *app, destinationTotals_[i], *value);
        return;
    }
}

void AppDetailFace::deleteRule(const QString& ruleID) {
    // The text is the "key" follow() gave the rule's row, its id in written form; text that does
    // not parse as a UUID is ignored.
    const auto id = UUID::parse(ruleID.toStdString());
    if (!model() || !id) return;
    model()->deleteRule(*id);
}

void AppDetailFace::addRule() {
    const AppProfile* app = profile();
    if (!app) return;
    addRuleForApp(*model(), app->key());
}

}  // namespace velmora
