/*
 * Connects the rules screen to the app model: the policy held there is the source, and the visible
 * rows are derived from it. Edits are sent as commands to the core and aren't written into the
 * rows; a policy change or a new filter leads to refreshRows(), which filters again and updates
 * the list. At most one editor is current, and a save reply is matched to the editor that sent it.
 * Import has two steps: a file that was read waits in pendingImport_ until it is confirmed or
 * dropped.
 */
#include "RulesScreenFace.hpp"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSaveFile>
#include <QUrl>

#include "app/core/AppModel.hpp"
#include "app/core/ModelLabels.hpp"
#include "app/core/quick/QuickAppModel.hpp"
#include "app/design/quick/QtValues.hpp"
#include "app/screens/apps-rules/RulesFile.hpp"
#include "app/screens/apps-rules/RulesList.hpp"

namespace velmora::screens {
namespace {

QString localPath(const QString& urlOrPath) {
    const QUrl url(urlOrPath);
    return url.isLocalFile() ? url.toLocalFile() : urlOrPath;
}

}  // namespace

RulesScreenFace::RulesScreenFace(QObject* parent)
    : RulesScreenFace(*QuickAppModel::create(nullptr, nullptr), parent) {}

RulesScreenFace::RulesScreenFace(QuickAppModel& model, QObject* parent)
    : QObject(parent), model_(model) {
    connect(&model_, &QuickAppModel::policyChanged, this, &RulesScreenFace::refreshRows);
    connect(&model_, &QuickAppModel::handoffsChanged, this, &RulesScreenFace::takeNewRuleRequest);
    // Fills the rows at once, without waiting for the first policy signal. A new-rule request
    // already waiting isn't taken here; that needs a handoff signal or a call from QML.
    refreshRows();
}

AppModel& RulesScreenFace::core() const {
    return model_.core();
}

QString RulesScreenFace::query() const { return toQString(query_); }
void RulesScreenFace::setQuery(const QString& query) {
    if (toStd(query) == query_) return;
    query_ = toStd(query);
    emit filterChanged();
    refreshRows();
}

QString RulesScreenFace::actionFilter() const {
    return actionFilter_ ? toQString(toString(*actionFilter_)) : QString();
}
void RulesScreenFace::setActionFilter(const QString& filter) {
    // Text that doesn't parse as an action, such as the empty string, gives no value and so clears
    // the filter.
    const auto parsed = fromString<RuleAction>(toStd(filter));
    if (parsed == actionFilter_) return;
    actionFilter_ = parsed;
    emit filterChanged();
    refreshRows();
}

void RulesScreenFace::setShowPrecedence(bool show) {
    if (show == showPrecedence_) return;
    showPrecedence_ = show;
    emit showPrecedenceChanged();
}

QString RulesScreenFace::precedenceToggleText() const {
    return toQString(screens::precedenceToggleText(showPrecedence_));
}

QStringList RulesScreenFace::precedenceLines() const {
    QStringList lines;
    for (const auto& line : screens::precedenceLines()) lines.push_back(toQString(line));
    return lines;
}

QString RulesScreenFace::precedenceFootnote() const {
    return toQString(screens::precedenceFootnote());
}

QString RulesScreenFace::emptyText() const {
    // Looks at the whole policy, not the rows, to tell a policy without rules from a search or
    // filter that matches none.
    return toQString(emptyRulesText(!core().state().policy.rules.empty()));
}

QString RulesScreenFace::resetTitle() const { return toQString(screens::resetTitle()); }
QString RulesScreenFace::resetMessage() const {
    return toQString(screens::resetMessage(core().state().policy.rules.size()));
}
QString RulesScreenFace::replaceTitle() const { return toQString(screens::replaceTitle()); }
QString RulesScreenFace::replaceMessage() const {
    return toQString(screens::replaceMessage(replacedRuleCount(core().state().policy.rules)));
}
QString RulesScreenFace::replaceButton() const {
    return toQString(screens::replaceButton(pendingImport_ ? pendingImport_->size() : 0));
}
QString RulesScreenFace::exportProposal() const {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(QDir(folder).filePath(QString::fromUtf8(kRulesFileName)))
        .toString();
}

void RulesScreenFace::refreshRows() {
    const AppState& state = core().state();
    // Takes the current time from the core, so the detail lines follow the same clock as new
    // rules, and only the local time conversion from the system.
    const LocalCalendar calendar{[this] { return core().now(); },
                                 LocalCalendar::system().localTime};
    rows_.update(visibleRules(state.policy.rules, query_, actionFilter_), state.policy.profiles,
                 calendar);
    // Sent even if the visible rows stayed the same, because the reset message counts all rules of
    // the policy, including filtered ones.
    emit rowsChanged();
    emit pendingImportChanged();  // the replace message counts the current rules
}

// Returns a copy, so callers keep no reference into the policy while their command changes it. An
// unknown id gives no value, and the callers then do nothing.
std::optional<FirewallRule> RulesScreenFace::ruleWithID(const QString& ruleID) const {
    for (const auto& rule : core().state().policy.rules)
        if (toQString(rule.id.string()) == ruleID) return rule;
    return std::nullopt;
}

void RulesScreenFace::setRuleEnabled(const QString& ruleID, bool enabled) {
    if (auto rule = ruleWithID(ruleID)) core().upsertRule(switchedRule(*rule, enabled));
}

void RulesScreenFace::deleteRule(const QString& ruleID) {
    if (auto rule = ruleWithID(ruleID)) core().deleteRule(rule->id);
}

void RulesScreenFace::addRule() {
    openEditor(blankRule(core().now()));
}

void RulesScreenFace::editRule(const QString& ruleID) {
    if (auto rule = ruleWithID(ruleID)) openEditor(*rule);
}

void RulesScreenFace::takeNewRuleRequest() {
    if (!core().state().newRuleForApp) return;
    // Taking the request comes before the lookup of the app, so it is used up even when no rule
    // can be made for that key.
    const auto appKey = core().takeNewRuleRequest();
    if (!appKey) return;
    if (auto rule = newRuleForApp(core().state().apps, *appKey, core().now())) openEditor(*rule);
}

void RulesScreenFace::openEditor(FirewallRule rule) {
    // Only one editor is current; opening another discards unsaved input in the first and signals
    // editorChanged twice, for the empty state and for the new sheet.
    closeEditor();
    editor_ = new RuleEditorFace(
        core(), std::move(rule), [this](FirewallRule built) { saveFromEditor(std::move(built)); },
        [this] { closeEditor(); }, this);
    // The sheet follows the model while it is open: apps, rules and profiles.
    connect(&model_, &QuickAppModel::policyChanged, editor_.data(), &RuleEditorFace::changed);
    connect(&model_, &QuickAppModel::appsChanged, editor_.data(), &RuleEditorFace::changed);
    emit editorChanged();
}

void RulesScreenFace::closeEditor() {
    if (!editor_) return;
    // The cancel callback arrives from inside the editor's own call, so deleting it directly would
    // destroy an object still in use.
    editor_->deleteLater();
    // The QPointer would clear itself only at the actual deletion; clearing it now lets a late
    // save reply see that this editor is no longer current.
    editor_ = nullptr;
    emit editorChanged();
}

void RulesScreenFace::saveFromEditor(FirewallRule rule) {
    // The sheet stays open and busy until the service answers, so a refused or failed save
    // keeps what the user typed; the model shows the failure as a toast.
    QPointer<RuleEditorFace> editor = editor_;
    // Set before the command goes out, so that a reply arriving within the call itself would not
    // be overwritten by busy.
    editor->setBusy(true);
    QPointer<RulesScreenFace> self = this;
    core().upsertRule(std::move(rule), [self, editor](const CommandResult& result) {
        // The reply may come after the screen or the sheet is gone. If the user cancelled and
        // opened another rule meanwhile, the last check keeps this reply from closing the new
        // sheet.
        if (!self || !editor || self->editor_ != editor) return;
        if (result.ok)
            self->closeEditor();
        else
            editor->setBusy(false);
    });
}

void RulesScreenFace::resetToDefaults() {
    AppModel& model = core();
    // Waits for the reset's reply, and captures the app model instead of this face so the
    // follow-up doesn't need the screen to still exist.
    model.resetToDefaults([&model](const CommandResult&) { model.setDNSProxy(); });
}

void RulesScreenFace::confirmImport() {
    if (!pendingImport_) return;
    auto rules = std::move(*pendingImport_);
    // Moving the rules out leaves the optional engaged, so it needs the reset for
    // hasPendingImport() to turn false and a second confirmation to do nothing.
    pendingImport_.reset();
    emit pendingImportChanged();
    core().replaceRules(std::move(rules), RuleProvenance::imported);
}

void RulesScreenFace::dropImport() {
    if (!pendingImport_) return;
    pendingImport_.reset();
    emit pendingImportChanged();
}

void RulesScreenFace::exportTo(const QString& urlOrPath) {
    const QString path = localPath(urlOrPath);
    if (path.isEmpty()) return;
    const auto rules = exportedRules(core().state().policy.rules);
    const std::string text = encodeRulesFile(rules, core().now());
    // A complete new file replaces the old one, or nothing changes.
    QSaveFile file(path);
    // Stops at the first failing step: a short write never reaches commit(), and without it
    // QSaveFile leaves the existing file untouched.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(text.data(), qint64(text.size())) == qint64(text.size()) &&
                         file.commit();
    if (!written) {
        core().showToast(saveFailedMessage(toStd(file.errorString())), Tone::danger);
        return;
    }
    core().showToast(exportedMessage(rules.size()), Tone::secure);
}

void RulesScreenFace::importFrom(const QString& urlOrPath) {
    const QString path = localPath(urlOrPath);
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;  // an unreadable file ends silently
    const QByteArray bytes = file.readAll();
    // readAll() can return partial or empty bytes on a read error, which must not be parsed as a
    // rules file.
    if (file.error() != QFileDevice::NoError) return;
    auto reading = readRulesFile(bytes.toStdString(), core().state().policy.rules);
    if (auto* refusal = std::get_if<RulesFileRefusal>(&reading)) {
        core().showToast(refusal->message, Tone::danger);
        return;
    }
    // Replaces an import still waiting; the policy itself stays unchanged until confirmImport().
    pendingImport_ = std::move(std::get<std::vector<FirewallRule>>(reading));
    emit pendingImportChanged();
}

}  // namespace velmora::screens
