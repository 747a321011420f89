/*
 * Turns the settings screen's actions into calls on the model, the preference store and the login
 * item. Filter settings pass through one edit step that updates the model and then sends the
 * result, while the app's own preferences go straight to the store. Actions that need consent
 * first set a pending confirmation, which confirm() later carries out. Settings, preferences and
 * the pause state are read afresh when asked for; only the login state and the pending
 * confirmation are kept here.
 */
#include "app/screens/history-settings/SettingsPresenter.hpp"

#include "app/core/PreferenceKeys.hpp"

namespace velmora {
namespace {

// Five minutes, the length that the pause row in recoveryRows promises; change the two together.
constexpr double kPauseSeconds = 300;

}  // namespace

// Both arguments are held by reference and must outlive the presenter. The login item is read once
// here, and launchAtLogin() answers from that copy.
SettingsPresenter::SettingsPresenter(AppModel& model, LoginItem& loginItem)
    : model_(model), loginItem_(loginItem), launchAtLogin_(loginItem.enabled()) {}

void SettingsPresenter::edit(const std::function<void(FirewallSettings&)>& change) {
    // From the model's current settings, not the copy on screen, so that quick edits build on
    // one another; the whole value is sent.
    FirewallSettings settings = model_.state().policy.settings;
    change(settings);
    model_.setPolicySettings(settings);
    // Sent last because the value is moved away here; with the two calls swapped, the model could
    // receive a moved-from object.
    model_.sendSettings(std::move(settings));
}

void SettingsPresenter::chooseNewAppMode(NewAppMode mode) {
    // Only the step from another mode into block asks first. From ask to block, newAppMode stays
    // ask until confirm() runs; choosing block when it is already set goes straight to edit().
    if (mode == NewAppMode::block && settings().newAppMode != NewAppMode::block) {
        confirmation_ = SettingsConfirmation::blockNewApps;
        return;
    }
    edit([mode](FirewallSettings& s) { s.newAppMode = mode; });
}

void SettingsPresenter::setTrustAppleSoftware(bool on) {
    edit([on](FirewallSettings& s) { s.trustAppleSoftware = on; });
}

void SettingsPresenter::setAskFallback(RuleAction action) {
    edit([action](FirewallSettings& s) { s.askFallback = action; });
}

void SettingsPresenter::setInferHostnames(bool on) {
    edit([on](FirewallSettings& s) { s.inferHostnames = on; });
}

void SettingsPresenter::setHistoryRetentionDays(std::int64_t days) {
    edit([days](FirewallSettings& s) { s.historyRetentionDays = days; });
}

// The fallback covers both a missing store and a key without a value. A stored empty string still
// counts as a value and is returned as it is.
std::string SettingsPresenter::stringPreference(const char* key, const char* fallback) const {
    PreferenceStore* preferences = model_.services().preferences;
    auto value = preferences ? preferences->stringValue(key) : std::nullopt;
    return value ? *value : fallback;
}

bool SettingsPresenter::boolPreference(const char* key, bool fallback) const {
    PreferenceStore* preferences = model_.services().preferences;
    auto value = preferences ? preferences->boolValue(key) : std::nullopt;
    // Tests the optional, not the bool inside it, so a stored false wins over a fallback of true.
    return value ? *value : fallback;
}

// Without a store the value is dropped silently, and the getters go on returning their defaults.
void SettingsPresenter::setPreference(const char* key, PreferenceValue value) {
    if (PreferenceStore* preferences = model_.services().preferences) {
        preferences->set(key, std::move(value));
    }
}

// The fallbacks here and in the next two getters must be values listed in the matching option
// tables, or no choice would show as selected.
std::string SettingsPresenter::style() const { return stringPreference(prefkeys::style, "glass"); }
std::string SettingsPresenter::accent() const {
    return stringPreference(prefkeys::accent, "frost");
}
std::string SettingsPresenter::popoverStyle() const {
    return stringPreference(prefkeys::popoverStyle, "follow");
}
bool SettingsPresenter::notifyNewApps() const {
    return boolPreference(prefkeys::notifyNewApps, true);
}
bool SettingsPresenter::notifyBlocked() const {
    return boolPreference(prefkeys::notifyBlocked, false);
}
bool SettingsPresenter::notifyKillSwitch() const {
    return boolPreference(prefkeys::notifyKillSwitch, true);
}
void SettingsPresenter::setStyle(const std::string& style) {
    setPreference(prefkeys::style, style);
}
void SettingsPresenter::setAccent(const std::string& accent) {
    setPreference(prefkeys::accent, accent);
}
void SettingsPresenter::setPopoverStyle(const std::string& style) {
    setPreference(prefkeys::popoverStyle, style);
}
void SettingsPresenter::setNotifyNewApps(bool on) { setPreference(prefkeys::notifyNewApps, on); }
void SettingsPresenter::setNotifyBlocked(bool on) { setPreference(prefkeys::notifyBlocked, on); }
void SettingsPresenter::setNotifyKillSwitch(bool on) {
    setPreference(prefkeys::notifyKillSwitch, on);
}

void SettingsPresenter::requestNotificationPermission() {
    // Whatever the answer, nothing is stored.
    if (const auto& request = model_.services().requestNotificationPermission) request([] {});
}

void SettingsPresenter::setLaunchAtLogin(bool on) {
    if (auto refusal = loginItem_.setEnabled(on)) {
        model_.showToast(settingsText("loginRefused") + *refusal, Tone::danger);
        // Read back instead of assuming the opposite of the request, so the switch shows the login
        // item's real state after a refusal.
        launchAtLogin_ = loginItem_.enabled();
        return;
    }
    launchAtLogin_ = on;
}

void SettingsPresenter::deleteHistoryNow() { model_.setSection(AppSection::history); }

// An end time that has passed counts as not paused, so nothing has to clear it: with the end at
// 1000, a clock of 999 gives true and 1000 gives false.
bool SettingsPresenter::paused() const {
    const auto& until = settings().rulesPausedUntil;
    return until && *until > model_.now();
}

bool SettingsPresenter::filterOff() const {
    return model_.state().extStatus.kind == ExtensionStatus::Kind::filterDisabled;
}

void SettingsPresenter::toggleRulesPause() {
    if (paused()) {
        model_.resumeAppRules();
    } else {
        model_.pauseAppRules(kPauseSeconds);
    }
}

// Only turning off asks first; turning back on acts at once.
void SettingsPresenter::turnOffOrOn() {
    if (filterOff()) {
        model_.reactivateFilter();
    } else {
        confirmation_ = SettingsConfirmation::turnOff;
    }
}

void SettingsPresenter::reinstall() { model_.reactivateFilter(); }

void SettingsPresenter::confirm() {
    if (!confirmation_) return;
    // Copied out and cleared before the action runs, so a second confirm() does nothing and the
    // action starts with no confirmation open.
    const SettingsConfirmation which = *confirmation_;
    confirmation_.reset();
    switch (which) {
        case SettingsConfirmation::blockNewApps:
            edit([](FirewallSettings& s) { s.newAppMode = NewAppMode::block; });
            return;
        case SettingsConfirmation::restore: model_.restoreConnectivity(); return;
        case SettingsConfirmation::turnOff: model_.turnFirewallOff(); return;
        case SettingsConfirmation::uninstall: model_.removeFilter(); return;
    }
}

// The counts are the sizes at the moment of the call, so the rows do not follow later changes. An
// empty version or build is replaced in aboutRows.
std::vector<AboutRow> SettingsPresenter::about(std::string appVersion,
                                               std::string appBuild) const {
    const AppState& state = model_.state();
    return aboutRows({std::move(appVersion), std::move(appBuild), state.extensionVersion,
                      state.connected, state.policy.rules.size(), state.apps.size(),
                      model_.firewallState()});
}

}  // namespace velmora
