#pragma once
// The one banner at the top of the main shell: whether the firewall is installed, allowed and
// running, then what changes how traffic is treated. Chosen afresh from the model on every
// redraw; first match wins, so there is never more than one.

#include <optional>
#include <string>
#include <vector>

#include "app/core/ExtensionStatus.hpp"
#include "app/design/Tone.hpp"
#include "model/Date.hpp"
#include "model/ObservedState.hpp"

namespace velmora {

// What a banner's button does; the shell carries it out.
enum class ShellBannerAction {
    none,
    revealApp,            // show the installed program in the file manager
    activate,             // ask for the service's activation, as the user
    openSystemSettings,   // submit the activation again, bringing the approval dialog back
    openRecovery,         // the settings section
    turnOffLockdown,
    openVPNApp,
    resumeAppRules,
    reviewApp,            // select `appKey`, then the apps section
};

struct ShellBannerInput {
    ExtensionStatus extStatus;
    bool onboarded = false;
    bool lockdown = false;
    std::optional<Date> rulesPausedUntil;
    bool killSwitchHolding = false;
    bool vpnAppFound = false;
    // Most recently seen first.
    std::vector<AppProfile> changedApps;
    ProviderHealth health = ProviderHealth::running;
    std::vector<std::string> attentionMessages;
    std::string statusHeadline;
    Date now;
    // Where the app must be installed for the service to be installed with it.
    std::string installPrefix = "/usr";
};

struct ShellBannerChoice {
    Tone tone = Tone::warning;
    std::string title;
    std::string message;
    std::string actionLabel;  // empty: no button
    ShellBannerAction action = ShellBannerAction::none;
    std::string appKey;  // for reviewApp

    friend bool operator==(const ShellBannerChoice&, const ShellBannerChoice&) = default;
};

std::optional<ShellBannerChoice> selectShellBanner(const ShellBannerInput& input);

}  // namespace velmora
