/*
 * Leads a new user through three steps: installing the firewall extension, choosing how new apps
 * are handled, and asking for notification permission. The free functions turn the install
 * location and extension status into a text and a button, and the class calls them with the
 * model's current state. Step 1 gives way to step 2 when extStatusChanged finds the extension
 * installed, applyMode moves on to step 3, and finishOnboarding closes the flow. extStatusChanged
 * has to be called whenever the status changes, or step 1 does not advance by itself.
 */
#include "app/screens/history-settings/OnboardingFlow.hpp"

#include "app/core/Openers.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "model/PlatformWording.hpp"
#include "model/Reflection.hpp"

namespace velmora {
namespace {

using Kind = ExtensionStatus::Kind;

}  // namespace

InstallStatusLine installStatus(bool installed, const ExtensionStatus& status,
                                const std::string& installPrefix) {
    // The location comes before the status: outside the install location the user has to move the
    // app first, whatever the extension reports.
    if (!installed) {
        return {Tone::warning,
                linuxWording("Move VelmoraVPN Firewall to the Applications folder first. macOS "
                             "only installs firewall extensions from there.",
                             installPrefix)};
    }
    switch (status.kind) {
        case Kind::running:
        // An unreachable extension counts as installed here and in extStatusChanged, so the text
        // and the step agree.
        case Kind::unreachable: return {Tone::secure, "Installed."};
        case Kind::needsFilterPermission:
            return {Tone::warning,
                    linuxWording("macOS needs you to allow content filtering. Choose Install to "
                                 "be asked again.")};
        case Kind::installing: return {Tone::info, "Installing\u2026"};
        case Kind::needsApproval:
            return {Tone::warning,
                    linuxWording("Waiting for you to allow the extension in System Settings.")};
        case Kind::unknown:
        case Kind::notInApplications:
        case Kind::notInstalled:
        case Kind::filterDisabled: return {Tone::neutral, "Takes a few seconds."};
        case Kind::failed: return {Tone::danger, status.message};
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a case; this line
    // covers a value outside the enum.
    return {Tone::neutral, "Takes a few seconds."};
}

InstallButton installButton(bool installed, const ExtensionStatus& status) {
    if (!installed) return {linuxWording("Show in Finder"), InstallButtonAction::revealApp};
    if (status.kind == Kind::needsApproval) {
        return {linuxWording("Open System Settings"), InstallButtonAction::openSystemSettings};
    }
    return {"Install", InstallButtonAction::install};
}

std::string onboardingStepLabel(int step) {
    if (step < 1) return "";
    // Steps above 3 are held at 3: step 2 gives "STEP 2 OF 3" and step 5 gives "STEP 3 OF 3".
    return "STEP " + std::to_string(step > 3 ? 3 : step) + " OF 3";
}

OnboardingFlow::OnboardingFlow(AppModel& model, std::function<void()> revealApp)
    : model_(model), revealApp_(std::move(revealApp)) {}

InstallStatusLine OnboardingFlow::status() const {
    const AppModelServices& services = model_.services();
    return installStatus(services.runsFromInstallLocation, model_.state().extStatus,
                         services.installPrefix);
}

InstallButton OnboardingFlow::button() const {
    return installButton(model_.services().runsFromInstallLocation, model_.state().extStatus);
}

void OnboardingFlow::pressInstallButton() {
    // The action is worked out again at the press, so it follows the status of that moment and not
    // the one last drawn.
    if (button().action == InstallButtonAction::revealApp) {
        if (revealApp_) revealApp_();
        return;
    }
    install();
}

void OnboardingFlow::install() {
    ExtensionManager* manager = model_.services().extensions;
    if (!manager) return;
    // The same test as in installButton, so the press does what the label says; the two have to
    // change together.
    if (model_.state().extStatus.kind == Kind::needsApproval) {
        openSystemSettings(*manager);
    } else {
        manager->activate(true);
    }
}

void OnboardingFlow::extStatusChanged() {
    const Kind kind = model_.state().extStatus.kind;
    // The step is checked so that a later status change does not pull the user back from step 3 to
    // step 2.
    if (step_ == 1 && (kind == Kind::running || kind == Kind::unreachable)) go(2);
}

void OnboardingFlow::applyMode() {
    if (model_.state().connected) {
        // A full copy with one field changed, so the other settings are kept. The model takes it
        // before it is moved into the send; the other order would hand over an emptied copy.
        FirewallSettings settings = model_.state().policy.settings;
        settings.newAppMode = mode_;
        model_.setPolicySettings(settings);
        model_.sendSettings(std::move(settings));
    } else if (PreferenceStore* preferences = model_.services().preferences) {
        preferences->set(prefkeys::pendingNewAppMode, std::string(toString(mode_)));
    }
    go(3);
}

void OnboardingFlow::requestNotifications() {
    const auto& request = model_.services().requestNotificationPermission;
    // With no way to ask for permission there is no answer to wait for, so the flow ends at once.
    if (!request) return finish();
    // The answer may come after the flow is gone; the model outlives it.
    request([model = &model_] { finishOnboarding(*model); });
}

void OnboardingFlow::finish() { finishOnboarding(model_); }

// Takes only the model, so the permission callback can run it without the flow. The section
// changes last, once the user is marked as onboarded.
void finishOnboarding(AppModel& model) {
    model.setOnboarded(true);
    if (PreferenceStore* preferences = model.services().preferences) {
        preferences->set(prefkeys::onboarded, true);
    }
    model.setSection(AppSection::overview);
}

}  // namespace velmora
