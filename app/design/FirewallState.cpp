/*
 * Maps two enumerations, the overall protection state and the state of a VPN connection, to the
 * names, words, colours and icons that the interface shows. The functions keep no state: each
 * result depends on the state passed in and, where the style matters, on the theme. The two name
 * parsers walk the header's arrays and compare with the naming functions, so every spelling is
 * written once. No switch here has a default label, which lets the compiler warn when a new
 * enumerator has no case; the return after a switch serves only a value outside the enumeration.
 */
#include "app/design/FirewallState.hpp"

namespace velmora {

// These spellings are also what `firewallStateFromName` accepts, so changing one here changes the
// accepted input as well. The view refers to a string literal and stays valid for the whole run.
std::string_view caseName(FirewallState state) {
    switch (state) {
        case FirewallState::active:
            return "active";
        case FirewallState::attention:
            return "attention";
        case FirewallState::lockdown:
            return "lockdown";
        case FirewallState::paused:
            return "paused";
        case FirewallState::off:
            return "off";
        case FirewallState::notRunning:
            return "notRunning";
    }
    return "active";
}

// The match is exact and case-sensitive: "notRunning" is found at the sixth step, while
// "notrunning" runs through the loop and gives no value. A state left out of `kAllFirewallStates`
// could never be found, even if `caseName` knew it.
std::optional<FirewallState> firewallStateFromName(std::string_view name) {
    for (FirewallState s : kAllFirewallStates)
        if (caseName(s) == name) return s;
    return std::nullopt;
}

VLRgba color(FirewallState state, const VLTheme& theme) {
    switch (state) {
        case FirewallState::active:
            return theme.accentColor();
        // These three states share one colour, so colour alone does not tell them apart; the words
        // from `accessibilityText` and `signalWord` do.
        case FirewallState::attention:
        case FirewallState::lockdown:
        case FirewallState::paused:
            return VLColor::statusWarning;
        case FirewallState::off:
            // In the glass style a firewall that is off takes a border colour and so looks
            // inactive; in the other style it keeps the warning colour.
            return theme.isGlass() ? VLColor::borderStrong : VLColor::statusWarning;
        case FirewallState::notRunning:
            return theme.isGlass() ? VLColor::statusDanger : VLColor::textDanger;
    }
    return theme.accentColor();
}

std::string_view accessibilityText(FirewallState state) {
    switch (state) {
        case FirewallState::active:
            return "Protected";
        case FirewallState::attention:
            return "Needs attention";
        case FirewallState::lockdown:
            return "Lockdown on";
        case FirewallState::paused:
            return "Rules paused";
        case FirewallState::off:
            return "Firewall off";
        case FirewallState::notRunning:
            return "Not running";
    }
    return "";
}

std::string_view signalWord(FirewallState state) {
    switch (state) {
        case FirewallState::active: return "Guarded.";
        case FirewallState::attention: return "Attention.";
        case FirewallState::lockdown: return "Locked.";
        case FirewallState::paused: return "Paused.";
        case FirewallState::off: return "Unfiltered.";
        case FirewallState::notRunning: return "Stopped.";
    }
    return "";
}

// No value means that no badge is to be drawn, so a caller has to test the result before using it.
std::optional<VLIcon> badgeIcon(FirewallState state) {
    switch (state) {
        case FirewallState::active:
            return VLIcon::badgeOK;
        case FirewallState::attention:
        case FirewallState::lockdown:
        case FirewallState::paused:
            return VLIcon::badgeWarning;
        case FirewallState::off:
            return std::nullopt;
        case FirewallState::notRunning:
            return VLIcon::badgeError;
    }
    return std::nullopt;
}

std::string_view rawValue(VLConnectionState state) {
    switch (state) {
        case VLConnectionState::disconnected:
            return "disconnected";
        case VLConnectionState::connecting:
            return "connecting";
        case VLConnectionState::authenticating:
            return "authenticating";
        case VLConnectionState::connected:
            return "connected";
        case VLConnectionState::reconnecting:
            return "reconnecting";
        case VLConnectionState::disconnecting:
            return "disconnecting";
        case VLConnectionState::error:
            return "error";
    }
    return "disconnected";
}

// The inverse of `rawValue`, found by trying each state in `kAllConnectionStates`. An unknown name
// gives no value instead of a default state, which leaves the choice of a fallback to the caller.
std::optional<VLConnectionState> connectionStateFromRaw(std::string_view raw) {
    for (VLConnectionState s : kAllConnectionStates)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

std::string_view glassTitle(VLConnectionState state) {
    switch (state) {
        case VLConnectionState::disconnected:
            return "Not protected";
        // Both steps of setting up a connection read the same to the user, so a title cannot be
        // turned back into a state; `rawValue` keeps them distinct.
        case VLConnectionState::connecting:
        case VLConnectionState::authenticating:
            return "Connecting\u2026";
        case VLConnectionState::connected:
            return "Protected";
        case VLConnectionState::reconnecting:
            return "Reconnecting\u2026";
        case VLConnectionState::disconnecting:
            return "Disconnecting\u2026";
        case VLConnectionState::error:
            return "Couldn't connect";
    }
    return "";
}

std::string_view signalTitle(VLConnectionState state) {
    switch (state) {
        case VLConnectionState::disconnected:
            return "Exposed.";
        case VLConnectionState::connecting:
        case VLConnectionState::authenticating:
            return "Connecting.";
        case VLConnectionState::connected:
            return "Secure.";
        case VLConnectionState::reconnecting:
            return "Rerouting.";
        case VLConnectionState::disconnecting:
            return "Closing.";
        case VLConnectionState::error:
            return "Blocked.";
    }
    return "";
}

// Follows the scheme of `color` for the firewall: disconnected is coloured like `off`, error like
// `notRunning` and connected like `active`. A change to one table probably belongs in the other
// too.
VLRgba tint(VLConnectionState state, const VLTheme& theme) {
    switch (state) {
        case VLConnectionState::disconnected:
            return theme.isGlass() ? VLColor::borderStrong : VLColor::statusWarning;
        case VLConnectionState::connecting:
        case VLConnectionState::authenticating:
        case VLConnectionState::reconnecting:
            return VLColor::statusWarning;
        case VLConnectionState::connected:
            return theme.accentColor();
        case VLConnectionState::disconnecting:
            return theme.isGlass() ? VLColor::borderStrong : VLColor::textTertiary;
        case VLConnectionState::error:
            return theme.isGlass() ? VLColor::statusDanger : VLColor::textDanger;
    }
    return theme.accentColor();
}

bool showsGlow(VLConnectionState state) {
    return state == VLConnectionState::connected;
}

// True for the states that are working towards a connection, the same three for which
// `primaryAction` offers "Cancel". Disconnecting is left out although it is also a passing state.
bool breathes(VLConnectionState state) {
    return state == VLConnectionState::connecting || state == VLConnectionState::authenticating ||
           state == VLConnectionState::reconnecting;
}

std::optional<std::string_view> primaryAction(VLConnectionState state, const VLTheme& theme) {
    switch (state) {
        case VLConnectionState::disconnected:
            return "Connect";
        case VLConnectionState::connecting:
        case VLConnectionState::authenticating:
        case VLConnectionState::reconnecting:
            return "Cancel";
        case VLConnectionState::connected:
            // Only the wording is chosen here; a view that shows the second label has to provide
            // the hold gesture itself.
            return theme.isGlass() ? "Disconnect" : "Hold to disconnect";
        case VLConnectionState::disconnecting:
            return std::nullopt;
        case VLConnectionState::error:
            return "Try another protocol";
    }
    return std::nullopt;
}

}  // namespace velmora
