/*
 * Chooses at most one banner from a snapshot of the firewall's state. selectShellBanner asks
 * installationBanner first and goes on to stateBanner only when that gives nothing, and the order
 * of the tests in stateBanner is the ranking of its messages. A choice only names its action and
 * does not run it. Nothing is kept between calls, and the time comes from the input.
 */
#include "app/shell/ShellBanner.hpp"

namespace velmora {

namespace {

using Kind = ExtensionStatus::Kind;

// Fills the fields in the order ShellBannerChoice declares them, so the two must stay in step. The
// last one, appKey, starts empty. Leaving out the last two arguments gives a banner without a
// button.
ShellBannerChoice banner(Tone tone, std::string title, std::string message,
                         std::string actionLabel = {},
                         ShellBannerAction action = ShellBannerAction::none) {
    return {tone, std::move(title), std::move(message), std::move(actionLabel), action, {}};
}

// The service's own state: installed, allowed, answering.
std::optional<ShellBannerChoice> installationBanner(const ShellBannerInput& in) {
    switch (in.extStatus.kind) {
        case Kind::notInApplications:
            return banner(Tone::warning, "Install the app to " + in.installPrefix,
                          "This computer only installs the firewall from " + in.installPrefix +
                              ". Install VelmoraVPN Firewall there and open it again.",
                          "Show in Files", ShellBannerAction::revealApp);
        case Kind::notInstalled:
            // Before onboarding is done this says nothing, and selection goes on to stateBanner.
            if (!in.onboarded) return std::nullopt;
            return banner(Tone::warning, "The firewall isn't installed",
                          "Install the filter to start checking connections.", "Install",
                          ShellBannerAction::activate);
        case Kind::needsApproval:
            return banner(Tone::warning, "Allow the firewall in the system's authentication dialog",
                          "Confirm the system's authentication dialog to turn on VelmoraVPN "
                          "Firewall.",
                          "Ask again", ShellBannerAction::openSystemSettings);
        case Kind::needsFilterPermission:
            return banner(Tone::warning, "Allow content filtering",
                          "The system asked to let VelmoraVPN Firewall filter network content. "
                          "Choose Allow to turn the firewall on.",
                          "Ask again", ShellBannerAction::activate);
        case Kind::filterDisabled:
            return banner(Tone::warning, "The firewall is switched off",
                          "Nothing is being filtered. Your rules are kept.", "Turn on",
                          ShellBannerAction::activate);
        case Kind::unreachable:
            return banner(Tone::danger, "The filter isn't answering",
                          "It usually recovers in a few seconds. If not, Settings › Recovery can "
                          "turn it off safely.",
                          "Recovery", ShellBannerAction::openRecovery);
        case Kind::failed:
            // The message is the status's own text, passed on unchanged.
            return banner(Tone::danger, "The firewall couldn't start", in.extStatus.message,
                          "Try again", ShellBannerAction::activate);
        // These kinds need no installation banner. An empty result lets stateBanner speak, so
        // Lockdown is still shown while the service is installing.
        case Kind::unknown:
        case Kind::installing:
        case Kind::running:
            return std::nullopt;
    }
    return std::nullopt;
}

// What changes how the running firewall treats traffic.
std::optional<ShellBannerChoice> stateBanner(const ShellBannerInput& in) {
    // Lockdown hides the messages below it. With a held kill switch as well, the kill switch
    // banner appears once Lockdown is off.
    if (in.lockdown) {
        return banner(Tone::warning, "Lockdown is on",
                      "Only VelmoraVPN and essential system services can connect.",
                      "Turn off Lockdown", ShellBannerAction::turnOffLockdown);
    }
    if (in.killSwitchHolding) {
        // The action is the same whether or not the VPN app was found; only the button's label
        // differs.
        return banner(Tone::warning, "Kill switch is holding your traffic",
                      "VelmoraVPN isn't connected, so internet connections are blocked until it is.",
                      in.vpnAppFound ? "Open VelmoraVPN" : "Get VelmoraVPN",
                      ShellBannerAction::openVPNApp);
    }
    // A time left over from a finished pause does not count, because it must lie strictly after
    // now.
    if (in.rulesPausedUntil && *in.rulesPausedUntil > in.now) {
        return banner(Tone::warning, "App rules are paused", in.statusHeadline, "Resume now",
                      ShellBannerAction::resumeAppRules);
    }
    if (!in.changedApps.empty()) {
        // Only the first app is named. With three changed apps, the second gets its turn when the
        // first has left the list.
        const AppProfile& app = in.changedApps.front();
        auto choice = banner(Tone::warning, app.identity.displayName + " has changed",
                             "Its permissions are on hold until you review it.", "Review",
                             ShellBannerAction::reviewApp);
        // Tells the shell which app to select; the other banners leave the key empty.
        choice.appKey = app.identity.key;
        return choice;
    }
    // Any health other than running ends up here, but only after the four tests above have found
    // nothing.
    if (in.health != ProviderHealth::running) {
        // Shows the last attention message: of "A" and "B" it takes "B". The list is tested first
        // because back() needs at least one element.
        return banner(Tone::warning, "Your rules were recovered",
                      in.attentionMessages.empty() ? std::string{} : in.attentionMessages.back());
    }
    return std::nullopt;
}

}  // namespace

std::optional<ShellBannerChoice> selectShellBanner(const ShellBannerInput& input) {
    // An installation problem hides the rest: if the service failed while Lockdown is on, only the
    // failure is shown.
    if (auto choice = installationBanner(input)) return choice;
    return stateBanner(input);
}

}  // namespace velmora
