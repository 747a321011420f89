/*
 * Puts the settings presenter behind QML properties and calls. Setting the app model builds the
 * presenter from the model's core and a login item, and ties the model's signals and the
 * preference store to one changed signal. Edits run through act, which applies them to the
 * presenter and then emits changed, so QML reads every value again. Until a presenter exists edits
 * are dropped, and getters return false, zero, empty or fixed default values.
 */
#include "app/screens/history-settings/quick/SettingsFace.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include "app/core/BlocklistManager.hpp"
#include "app/core/PortalSettings.hpp"
#include "app/core/quick/QuickAppModel.hpp"
#include "app/core/quick/XdgAutostart.hpp"
#include "app/screens/history-settings/quick/OptionValues.hpp"
#include "model/Reflection.hpp"

namespace velmora {
namespace {

// Shared by all faces in the process and not owned; whoever sets it must keep the item alive while
// a face uses it.
LoginItem* testLoginItem = nullptr;

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

SettingsFace::SettingsFace(QObject* parent) : QObject(parent) {}
SettingsFace::~SettingsFace() = default;

// Read only inside setAppModel, so it has to be called before the app model is set; a face that
// already has its presenter is not affected.
void SettingsFace::setLoginItemForTesting(LoginItem* item) { testLoginItem = item; }

QObject* SettingsFace::appModel() const { return quick_; }

void SettingsFace::setAppModel(QObject* object) {
    auto* quick = qobject_cast<QuickAppModel*>(object);
    // Null, an object of another type and the current model are all ignored, so the presenter is
    // not rebuilt without need.
    if (quick == quick_ || !quick) return;
    quick_ = quick;
    LoginItem* loginItem = testLoginItem;
    if (!loginItem) {
        // This face keeps the item it creates, because the presenter is given a reference and no
        // ownership. The path is that of the running program, the one to be started at login.
        ownLoginItem_ = std::make_unique<XdgAutostart>(QCoreApplication::applicationFilePath());
        loginItem = ownLoginItem_.get();
    }
    presenter_ = std::make_unique<SettingsPresenter>(quick->core(), *loginItem);
    // The loop compiles only while these signals share one signature, since the braced list needs
    // a single pointer type; a signal with other arguments needs its own connect.
    for (auto signal : {&QuickAppModel::policyChanged, &QuickAppModel::extStatusChanged,
                        &QuickAppModel::connectedChanged, &QuickAppModel::extensionVersionChanged,
                        &QuickAppModel::appsChanged, &QuickAppModel::derivedChanged}) {
        connect(quick, signal, this, &SettingsFace::changed);
    }
    // The preference store is optional among the services; without it, edits made here are still
    // announced by act.
    if (PreferenceStore* preferences = quick->core().services().preferences) {
        // The store outlives the screen: a gone face hears nothing.
        preferences->observe([this, life = std::weak_ptr<int>(life_)](const std::string&) {
            // The weak pointer expires together with life_, so the captured this is not touched
            // after the face has been destroyed.
            if (!life.expired()) emit changed();
        });
    }
    emit appModelChanged();
    emit changed();
}

void SettingsFace::act(const std::function<void(SettingsPresenter&)>& action) {
    if (!presenter_) return;
    action(*presenter_);
    // Sent even if the value stayed the same, so that a control the user has moved is set back to
    // what the presenter really holds.
    emit changed();
}

QVariantList SettingsFace::newAppModes() const {
    if (!presenter_) return {};
    return optionValues(newAppModeOptions(presenter_->settings().newAppMode));
}
bool SettingsFace::trustAppleSoftware() const {
    return presenter_ && presenter_->settings().trustAppleSoftware;
}
QVariantList SettingsFace::fallbackOptions() const {
    // Built from a fixed argument, so this list does not follow the settings; QML takes the
    // current choice from askFallback.
    return optionValues(promptFallbackOptions(RuleAction::allow));
}
QString SettingsFace::askFallback() const {
    return presenter_ ? q(std::string(toString(presenter_->settings().askFallback))) : QString();
}
bool SettingsFace::inferHostnames() const {
    return presenter_ && presenter_->settings().inferHostnames;
}
QVariantList SettingsFace::retentionOptions() const {
    // The values are made numeric so that they compare directly with historyRetentionDays. The 7
    // is fixed and is not the stored setting.
    return optionValues(historyRetentionOptions(7), true);
}
int SettingsFace::historyRetentionDays() const {
    // Zero means that there is no presenter yet.
    return presenter_ ? static_cast<int>(presenter_->settings().historyRetentionDays) : 0;
}
bool SettingsFace::notifyNewApps() const { return presenter_ && presenter_->notifyNewApps(); }
bool SettingsFace::notifyBlocked() const { return presenter_ && presenter_->notifyBlocked(); }
bool SettingsFace::notifyKillSwitch() const {
    return presenter_ && presenter_->notifyKillSwitch();
}
QVariantList SettingsFace::styles() const {
    // Unlike the accent and popover lists below, this one is built from the current style; "glass"
    // is used only until there is a presenter.
    return optionValues(styleOptions(presenter_ ? presenter_->style() : "glass"));
}
QString SettingsFace::style() const { return presenter_ ? q(presenter_->style()) : QString(); }
QString SettingsFace::accent() const { return presenter_ ? q(presenter_->accent()) : QString(); }
QVariantList SettingsFace::accentOptions() const {
    // The member hides the free function of the same name, so the namespace has to be spelled out.
    return optionValues(velmora::accentOptions("frost"));
}
QVariantList SettingsFace::popoverOptions() const {
    return optionValues(popoverStyleOptions("follow"));
}
QString SettingsFace::popoverStyle() const {
    return presenter_ ? q(presenter_->popoverStyle()) : QString();
}
bool SettingsFace::launchAtLogin() const { return presenter_ && presenter_->launchAtLogin(); }

QVariantList SettingsFace::recoveryRows() const {
    QVariantList out;
    if (!presenter_) return out;
    // The ids in these rows come back through recoveryAction, so a new id needs a branch there
    // too.
    for (const auto& row : velmora::recoveryRows(presenter_->paused(), presenter_->filterOff())) {
        out.append(QVariantMap{{QStringLiteral("id"), q(row.id)},
                               {QStringLiteral("title"), q(row.title)},
                               {QStringLiteral("detail"), q(row.detail)},
                               {QStringLiteral("buttonLabel"), q(row.buttonLabel)},
                               {QStringLiteral("primary"), row.primary}});
    }
    return out;
}

QVariantList SettingsFace::aboutRows() const {
    QVariantList out;
    if (!presenter_) return out;
    const QString version = QCoreApplication::applicationVersion();
    // The build number is a dynamic property on the application object; if the object or the
    // property is absent, the text is empty.
    const QString build = QCoreApplication::instance()
                              ? QCoreApplication::instance()->property("buildNumber").toString()
                              : QString();
    for (const auto& row : presenter_->about(version.toStdString(), build.toStdString())) {
        QVariantMap map{{QStringLiteral("label"), q(row.label)},
                        {QStringLiteral("value"), q(row.value)}};
        // The key is left out for a row without a tone, so QML reads undefined there and not an
        // empty text.
        if (row.tone) map.insert(QStringLiteral("tone"), q(std::string(caseName(*row.tone))));
        out.append(map);
    }
    return out;
}

QVariantMap SettingsFace::confirmation() const {
    // With nothing to confirm the map holds only "open", so QML must check that before it reads
    // the texts.
    if (!presenter_ || !presenter_->confirmation()) return {{QStringLiteral("open"), false}};
    const ConfirmationTexts texts = confirmationTexts(*presenter_->confirmation());
    return {{QStringLiteral("open"), true},
            {QStringLiteral("title"), q(texts.title)},
            {QStringLiteral("message"), q(texts.message)},
            {QStringLiteral("action"), q(texts.action)},
            {QStringLiteral("destructive"), texts.destructive}};
}

QString SettingsFace::text(const QString& key) const {
    return q(settingsText(key.toStdString()));
}

void SettingsFace::chooseNewAppMode(const QString& mode) {
    auto parsed = fromString<NewAppMode>(mode.toStdString());
    // Only text that names a known mode reaches the presenter; anything else leaves the setting
    // alone and emits nothing.
    if (parsed) act([m = *parsed](SettingsPresenter& p) { p.chooseNewAppMode(m); });
}
void SettingsFace::setTrustAppleSoftware(bool on) {
    act([on](SettingsPresenter& p) { p.setTrustAppleSoftware(on); });
}
void SettingsFace::setAskFallback(const QString& action) {
    auto parsed = fromString<RuleAction>(action.toStdString());
    if (parsed) act([a = *parsed](SettingsPresenter& p) { p.setAskFallback(a); });
}
void SettingsFace::setInferHostnames(bool on) {
    act([on](SettingsPresenter& p) { p.setInferHostnames(on); });
}
void SettingsFace::setHistoryRetentionDays(int days) {
    act([days](SettingsPresenter& p) { p.setHistoryRetentionDays(days); });
}
void SettingsFace::setNotifyNewApps(bool on) {
    act([on](SettingsPresenter& p) { p.setNotifyNewApps(on); });
}
void SettingsFace::setNotifyBlocked(bool on) {
    act([on](SettingsPresenter& p) { p.setNotifyBlocked(on); });
}
void SettingsFace::setNotifyKillSwitch(bool on) {
    act([on](SettingsPresenter& p) { p.setNotifyKillSwitch(on); });
}
void SettingsFace::requestNotificationPermission() {
    act([](SettingsPresenter& p) { p.requestNotificationPermission(); });
}
void SettingsFace::setStyle(const QString& style) {
    // The style goes on as plain text, with no check here against the offered options.
    act([s = style.toStdString()](SettingsPresenter& p) { p.setStyle(s); });
}
void SettingsFace::setAccent(const QString& accent) {
    act([a = accent.toStdString()](SettingsPresenter& p) { p.setAccent(a); });
}
void SettingsFace::setPopoverStyle(const QString& style) {
    act([s = style.toStdString()](SettingsPresenter& p) { p.setPopoverStyle(s); });
}
void SettingsFace::setLaunchAtLogin(bool on) {
    act([on](SettingsPresenter& p) { p.setLaunchAtLogin(on); });
}
void SettingsFace::deleteHistoryNow() {
    act([](SettingsPresenter& p) { p.deleteHistoryNow(); });
}

void SettingsFace::recoveryAction(const QString& id) {
    // An id that matches no branch does nothing, though act still emits changed afterwards.
    act([id](SettingsPresenter& p) {
        // Restoring and removing go through the presenter's ask methods, while the branches for
        // "pause", "turnOff" and "reinstall" call the operation directly.
        if (id == QLatin1String("restore")) p.askRestore();
        else if (id == QLatin1String("pause")) p.toggleRulesPause();
        else if (id == QLatin1String("turnOff")) p.turnOffOrOn();
        else if (id == QLatin1String("reinstall")) p.reinstall();
        else if (id == QLatin1String("remove")) p.askUninstall();
    });
}

void SettingsFace::confirm() {
    act([](SettingsPresenter& p) { p.confirm(); });
}
void SettingsFace::cancel() {
    act([](SettingsPresenter& p) { p.cancel(); });
}

void SettingsFace::openCredits() {
    if (!quick_) return;
    PreferenceStore* preferences = quick_->core().services().preferences;
    // The address is worked out from the preferences, so without a store there is nothing to open.
    if (!preferences) return;
    const std::string url = BlocklistManager::noticesURL(*preferences, PortalSettings::build());
    // An opener supplied with the services takes precedence; the desktop's default handler is used
    // only when none is set.
    if (const auto& open = quick_->core().services().openURL) {
        open(url);
    } else {
        QDesktopServices::openUrl(QUrl(q(url)));
    }
}

}  // namespace velmora
