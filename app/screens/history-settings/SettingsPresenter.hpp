#pragma once
// The settings screen's behaviour without Qt: the filter settings edited optimistically and
// sent whole, the app's own preferences (style, accent, popover style, notification switches)
// stored at once, opening at login, the recovery actions, and the four confirmations, each a
// flag that the screen's dialog follows. It lives as long as the screen.
//
//   SettingsPresenter settings(model, loginItem);
//   settings.chooseNewAppMode(NewAppMode::block);  // asks first: confirmation() is set
//   settings.confirm();                            // edits and sends the settings

#include <functional>
#include <optional>
#include <string>

#include "app/core/AppModel.hpp"
#include "app/core/LoginItem.hpp"
#include "app/screens/history-settings/SettingsTexts.hpp"

namespace velmora {

class SettingsPresenter {
  public:
    SettingsPresenter(AppModel& model, LoginItem& loginItem);

    const FirewallSettings& settings() const { return model_.state().policy.settings; }

    // Filter settings: each reads the model's current settings, changes one field, writes the
    // whole value back at once and sends it quietly.
    void chooseNewAppMode(NewAppMode mode);
    void setTrustAppleSoftware(bool on);
    void setAskFallback(RuleAction action);
    void setInferHostnames(bool on);
    void setHistoryRetentionDays(std::int64_t days);

    // The app's preferences, with their registered defaults while a key is absent.
    std::string style() const;
    std::string accent() const;
    std::string popoverStyle() const;
    bool notifyNewApps() const;
    bool notifyBlocked() const;
    bool notifyKillSwitch() const;
    void setStyle(const std::string& style);
    void setAccent(const std::string& accent);
    void setPopoverStyle(const std::string& style);
    void setNotifyNewApps(bool on);
    void setNotifyBlocked(bool on);
    void setNotifyKillSwitch(bool on);
    void requestNotificationPermission();

    // "Open at login": read when the screen is made and after a refused change.
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool on);

    // "Delete history now…" only opens the history screen.
    void deleteHistoryNow();

    // The recovery card.
    bool paused() const;
    bool filterOff() const;
    void askRestore() { confirmation_ = SettingsConfirmation::restore; }
    void toggleRulesPause();
    void turnOffOrOn();
    void reinstall();
    void askUninstall() { confirmation_ = SettingsConfirmation::uninstall; }

    // The open confirmation, if any; confirm() runs its action, cancel() changes nothing.
    const std::optional<SettingsConfirmation>& confirmation() const { return confirmation_; }
    void confirm();
    void cancel() { confirmation_.reset(); }

    std::vector<AboutRow> about(std::string appVersion, std::string appBuild) const;

  private:
    void edit(const std::function<void(FirewallSettings&)>& change);
    std::string stringPreference(const char* key, const char* fallback) const;
    bool boolPreference(const char* key, bool fallback) const;
    void setPreference(const char* key, PreferenceValue value);

    AppModel& model_;
    LoginItem& loginItem_;
    bool launchAtLogin_ = false;
    std::optional<SettingsConfirmation> confirmation_;
};

}  // namespace velmora
