#pragma once
// The overall protection state and how it is coloured and announced in each style; beside it the
// presentation table of a VPN connection's states.
#include <array>
#include <optional>
#include <string_view>

#include "app/design/VLIcon.hpp"
#include "app/design/VLTheme.hpp"

namespace velmora {

enum class FirewallState { active, attention, lockdown, paused, off, notRunning };

inline constexpr std::array<FirewallState, 6> kAllFirewallStates{
    FirewallState::active, FirewallState::attention, FirewallState::lockdown,
    FirewallState::paused, FirewallState::off,       FirewallState::notRunning};

std::string_view caseName(FirewallState state);
std::optional<FirewallState> firewallStateFromName(std::string_view name);
VLRgba color(FirewallState state, const VLTheme& theme);
// What the status orb announces when it has no action label of its own.
std::string_view accessibilityText(FirewallState state);
// The one word of the signal style: "Guarded.", "Attention.", "Locked.", "Paused.",
// "Unfiltered.", "Stopped.".
std::string_view signalWord(FirewallState state);
// The orb's status badge; `off` has none.
std::optional<VLIcon> badgeIcon(FirewallState state);

enum class VLConnectionState {
    disconnected,
    connecting,
    authenticating,
    connected,
    reconnecting,
    disconnecting,
    error
};

inline constexpr std::array<VLConnectionState, 7> kAllConnectionStates{
    VLConnectionState::disconnected,   VLConnectionState::connecting,
    VLConnectionState::authenticating, VLConnectionState::connected,
    VLConnectionState::reconnecting,   VLConnectionState::disconnecting,
    VLConnectionState::error};

std::string_view rawValue(VLConnectionState state);
std::optional<VLConnectionState> connectionStateFromRaw(std::string_view raw);
std::string_view glassTitle(VLConnectionState state);
std::string_view signalTitle(VLConnectionState state);
VLRgba tint(VLConnectionState state, const VLTheme& theme);
bool showsGlow(VLConnectionState state);
bool breathes(VLConnectionState state);
// No action while disconnecting.
std::optional<std::string_view> primaryAction(VLConnectionState state, const VLTheme& theme);

}  // namespace velmora
