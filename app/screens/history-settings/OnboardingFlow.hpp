#pragma once
// The first-run flow without Qt: four pages that only move forward (welcome, install, the
// new-app mode, notifications), the install page's status line and button read off the
// model's installation state, the mode that is sent at once or kept for the next connection,
// and the end that marks onboarding as done. It lives as long as the flow is shown.
//
//   OnboardingFlow flow(model, revealApp);
//   flow.go(1);  flow.install();  flow.extStatusChanged();  // a running service leads on

#include <functional>
#include <optional>
#include <string>

#include "app/core/AppModel.hpp"
#include "app/design/Tone.hpp"
#include "app/screens/history-settings/SettingsTexts.hpp"

namespace velmora {

struct InstallStatusLine {
    Tone tone = Tone::neutral;
    std::string text;
    friend bool operator==(const InstallStatusLine&, const InstallStatusLine&) = default;
};

enum class InstallButtonAction { revealApp, openSystemSettings, install };

struct InstallButton {
    std::string title;
    InstallButtonAction action = InstallButtonAction::install;
    friend bool operator==(const InstallButton&, const InstallButton&) = default;
};

// The status line and the button for an installation state; `installed` says whether this
// copy runs from the install prefix, which wins over every status.
InstallStatusLine installStatus(bool installed, const ExtensionStatus& status,
                                const std::string& installPrefix);
InstallButton installButton(bool installed, const ExtensionStatus& status);
// "STEP 1 OF 3" … for the pages after the welcome page, empty on it.
std::string onboardingStepLabel(int step);

class OnboardingFlow {
  public:
    OnboardingFlow(AppModel& model, std::function<void()> revealApp);

    int step() const { return step_; }
    NewAppMode mode() const { return mode_; }
    InstallStatusLine status() const;
    InstallButton button() const;

    void go(int step) { step_ = step; }
    // The install page's button: reveals the app, asks again or activates, as it reads.
    void pressInstallButton();
    void install();
    // Called whenever the model's installation state changes while the flow is shown: a
    // running (or installed but unanswering) service moves the install page on.
    void extStatusChanged();
    void chooseMode(NewAppMode mode) { mode_ = mode; }
    // "Continue": sent at once while connected, else kept for the model's next connection.
    void applyMode();
    // "Allow notifications": the permission request, then the end, whatever the answer.
    void requestNotifications();
    void finish();

  private:
    AppModel& model_;
    std::function<void()> revealApp_;
    int step_ = 0;
    NewAppMode mode_ = NewAppMode::allowAndNotify;
};

// The end of the first run: the model and the stored flag say onboarded, the window shows the
// overview.
void finishOnboarding(AppModel& model);

}  // namespace velmora
