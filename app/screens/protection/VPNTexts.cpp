/*
 * Words the VPN screen: each function maps app state, a mode or a list of events to labels, rows
 * or optional texts, and changes nothing. An empty optional means that the note, chip or banner is
 * not shown. The tunnel rows reuse tunnelState, so label and tone match wherever the state
 * appears. Recent blocks take two steps: leakQuery says what to ask the history for, and blockRows
 * shortens the answer for display. Texts that name the Mac or macOS go through linuxWording.
 */
#include "app/screens/protection/VPNTexts.hpp"

#include <algorithm>

#include "app/core/DerivedViews.hpp"
#include "app/design/Formatters.hpp"
#include "model/PlatformWording.hpp"

namespace velmora::protection {

namespace {
const std::string kDash = "\u2014";
// Tests only whether a value is present: a text that is set but empty stays empty and gets no
// dash.
std::string orDash(const std::optional<std::string>& text) {
    return text ? *text : kDash;
}
}  // namespace

Labelled tunnelState(const AppState& state) {
    switch (state.vpn.state) {
        case VPNLinkState::connected:
            return {"Connected", Tone::secure};
        case VPNLinkState::connecting:
            return {"Connecting\u2026", Tone::warning};
        case VPNLinkState::disconnected:
            // The same link state reads differently depending on whether the app was found: "Not
            // connected" with a URL, "Not installed" without.
            return {state.velmoraAppURL ? "Not connected" : "Not installed", Tone::warning};
        case VPNLinkState::otherVPN:
            return {"Another VPN is active", Tone::warning};
    }
    // Reached only if the state holds a value outside the cases above; it then reads as not
    // connected, never as secure.
    return {"Not connected", Tone::warning};
}

std::vector<DataRowText> tunnelRows(const AppState& state) {
    // Only the State row carries a tone; the others pass none.
    const Labelled tunnel = tunnelState(state);
    const VPNStatus& vpn = state.vpn;
    return {
        {"State", tunnel.label, tunnel.tone},
        {"Interface", orDash(vpn.interface), std::nullopt},
        {"Tunnel address", orDash(vpn.tunnelAddress), std::nullopt},
        {"Protocol", orDash(vpn.protocolHint), std::nullopt},
        {"Server", orDash(vpn.serverHint), std::nullopt},
        {"Since", vpn.since ? formatTimestamp(*vpn.since) : kDash, std::nullopt},
    };
}

std::optional<std::string> otherVPNNote(const AppState& state) {
    // The note belongs to the otherVPN state alone, the one tunnelState labels "Another VPN is
    // active".
    if (state.vpn.state != VPNLinkState::otherVPN) return std::nullopt;
    return vpnTexts::otherVPN();
}

std::string vpnAppButton(const AppState& state) {
    return state.velmoraAppURL ? "Open VelmoraVPN" : "Get VelmoraVPN";
}

std::vector<ComponentRow> componentRows(const AppState& state, Date now) {
    std::vector<VelmoraComponent> components = state.components;
    // Sorts a copy by lastSeen alone; open connections play no part. A part seen at 12:05 with no
    // flows therefore stands above one seen at 12:00 with two, although the second is the one
    // marked "Active".
    std::stable_sort(components.begin(), components.end(),
                     [](const VelmoraComponent& a, const VelmoraComponent& b) {
                         return a.lastSeen > b.lastSeen;
                     });
    std::vector<ComponentRow> rows;
    for (const VelmoraComponent& c : components) {
        // One open flow is enough to be active, however old lastSeen is; the relative time is
        // shown only at zero flows.
        const bool active = c.openFlows >= 1;
        rows.push_back(
            {c.signingID, c.name, active ? "Active" : relativeTime(c.lastSeen, now), active});
    }
    return rows;
}

std::optional<std::string> componentsEmptyText(const AppState& state) {
    // Any known component suppresses this text, even when the app itself is not found.
    if (!state.components.empty()) return std::nullopt;
    return state.velmoraAppURL ? "VelmoraVPN parts appear here the first time they connect."
                               : linuxWording("VelmoraVPN isn't installed on this Mac.");
}

Labelled killSwitchChip(const AppState& state) {
    // Uses the effective mode rather than the main setting. Off is tested first, so "Blocking" can
    // appear only while a kill switch is in force, and "Armed" is what remains.
    if (effectiveKillSwitch(state) == KillSwitchMode::off) return {"Off", Tone::warning};
    if (killSwitchHolding(state)) return {"Blocking", Tone::warning};
    return {"Armed", Tone::secure};
}

std::string killSwitchExplanation(KillSwitchMode mode) {
    // Explains the mode it is given and looks up no override; a caller that passes the main
    // setting gets the text for that setting. A value outside the cases gives an empty string.
    switch (mode) {
        case KillSwitchMode::off:
            return "No extra blocking when VelmoraVPN isn't connected. Your app rules still apply.";
        case KillSwitchMode::vpnOnly:
            return "When VelmoraVPN isn't connected, new internet connections are blocked. "
                   "VelmoraVPN, DNS and network setup are still allowed so the VPN can connect. "
                   "Local network and captive portal sign-in follow the switches below.";
        case KillSwitchMode::strict:
            return "As VPN only, but local network and captive portal traffic are blocked too. "
                   "Use on networks you don't trust.";
    }
    return {};
}

std::optional<std::string> killSwitchOverrideTitle(const AppState& state) {
    const auto profile = state.policy.profile(state.network.profileID);
    // No title in three cases: the profile id is unknown, the profile has no override, or the
    // override equals the main setting. With the main setting off and an override of strict, the
    // title is built; with both strict, it is not. The order matters, as each test makes the next
    // dereference valid.
    if (!profile || !profile->killSwitch ||
        *profile->killSwitch == state.policy.settings.killSwitch) {
        return std::nullopt;
    }
    return "The " + profile->name + " profile sets the kill switch to " +
           std::string(label(*profile->killSwitch));
}

std::optional<std::string> lockdownChip(const AppState& state, Date now) {
    const FirewallSettings& settings = state.policy.settings;
    if (!settings.lockdown) return std::nullopt;
    // Lockdown can be on without a start time, in which case the chip reads "On since now".
    return "On since " +
           (settings.lockdownSince ? formatTimestamp(*settings.lockdownSince, now) : "now");
}

std::vector<BlockRow> blockRows(const std::vector<HistoryEvent>& events, Date now) {
    std::vector<BlockRow> rows;
    for (const HistoryEvent& e : events) {
        // Checked before adding, so 50 events give exactly 12 rows and a shorter list gives one
        // row per event.
        if (rows.size() == kShownBlocks) break;
        // The host name wins over the address, and "Unknown" is used when neither is present.
        std::string remote =
            e.remoteHost ? *e.remoteHost : (e.remoteAddress ? *e.remoteAddress : "Unknown");
        rows.push_back({std::to_string(e.id), formatTimestamp(e.time, now),
                        e.appName + " \u2192 " + remote,
                        e.stage == "lockdown" ? "Lockdown" : "Kill switch"});
    }
    return rows;
}

HistoryQuery leakQuery() {
    HistoryQuery query;
    query.kind = HistoryQuery::Kind::events;
    // Goes with noBlocks, which speaks of the last 24 hours: change the two together.
    query.window = HistoryWindow::day;
    query.onlyBlocked = false;
    query.onlyKillSwitch = true;
    // Must stay at or above kShownBlocks, or the list could not fill its 12 rows.
    query.limit = 50;
    return query;
}

namespace vpnTexts {
std::string subtitle() {
    return "The firewall works on its own, and works with VelmoraVPN automatically when it's "
           "installed.";
}
std::string otherVPN() {
    return "A VPN tunnel is the main route, but nothing ties it to VelmoraVPN. The kill switch "
           "only counts VelmoraVPN as protected.";
}
std::string componentsIntro() {
    return linuxWording(
        "Every part of VelmoraVPN is allowed before any other rule, including Lockdown and the "
        "kill switch, so the firewall can never stop your VPN connecting. Trust is based on "
        "VelmoraVPN's code signature, checked by macOS, not on app names, so nothing else can "
        "pretend to be VelmoraVPN.");
}
std::string alsoAllowed() {
    return linuxWording(
        "Also always allowed: DNS, network setup (DHCP), time sync and macOS's own VPN services "
        "(used for IKEv2).");
}
std::string killSwitchIntro() {
    return "Stops apps reaching the internet outside the VelmoraVPN tunnel, for example if the "
           "VPN drops or before it connects. It works even if VelmoraVPN or this window is "
           "closed.";
}
std::string lanTitle() {
    return "Allow local network";
}
std::string lanSubtitle() {
    return "Printers, AirPlay, file sharing and other devices on your network.";
}
std::string portalTitle() {
    return "Allow Wi-Fi sign-in pages";
}
std::string portalSubtitle() {
    return linuxWording(
        "Lets macOS show hotel and caf\u00E9 sign-in pages so you can get online and connect "
        "VelmoraVPN.");
}
std::string limitsTitle() {
    return "What the kill switch can and can't do";
}
std::string limitsMessage() {
    return linuxWording(
        "It judges each new connection. Connections already open when the VPN drops end with "
        "the tunnel. DNS stays allowed so VelmoraVPN can find its server. If the filter itself "
        "stops, macOS lets traffic through until it restarts.");
}
std::string overrideMessage() {
    return "That applies while you're on this network. Change it in Networks.";
}
std::string lockdownIntro() {
    return linuxWording(
        "One switch that blocks every app except VelmoraVPN and essential system services. Use "
        "it if something on your Mac looks wrong.");
}
std::string noBlocks() {
    return "Nothing blocked by the kill switch or Lockdown in the last 24 hours.";
}
std::string lockdownTitle() {
    return "Turn on Lockdown?";
}
std::string lockdownMessage() {
    return "Every app except VelmoraVPN loses network access until you turn Lockdown off. You "
           "can turn it off here or from the menu bar at any time.";
}
std::string strictTitle() {
    return "Use the strict kill switch?";
}
std::string strictMessage() {
    // Matches killSwitchExplanation for strict, which also names local network and captive portal
    // traffic; keep both in step.
    return "While VelmoraVPN isn't connected, local network devices (printers, AirPlay, file "
           "sharing) and Wi-Fi sign-in pages are blocked too. Hotel and caf\u00E9 Wi-Fi may not "
           "work until you switch back to VPN only.";
}
}  // namespace vpnTexts

}  // namespace velmora::protection
