#pragma once
// The global firewall settings.

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/Date.hpp"
#include "model/Reflection.hpp"
#include "model/RuleParts.hpp"

namespace velmora {

// What the engine does with an app that has no rule yet.
VELMORA_ENUM(NewAppMode, allowAndNotify, ask, block)
// Whether traffic outside the VPN tunnel is blocked while the tunnel is down.
VELMORA_ENUM(KillSwitchMode, off, vpnOnly, strict)

// "Off", "VPN only", "Strict".
std::string_view label(KillSwitchMode mode);

struct FirewallSettings {
    NewAppMode newAppMode = NewAppMode::allowAndNotify;
    bool trustAppleSoftware = true;
    RuleAction askFallback = RuleAction::allow;  // for a held flow whose prompt gets no answer
    KillSwitchMode killSwitch = KillSwitchMode::off;
    bool killSwitchAllowsLAN = true;
    bool killSwitchAllowsCaptivePortal = true;
    bool lockdown = false;
    std::optional<Date> lockdownSince{};
    // Date::distantFuture() stands for a pause without an end.
    std::optional<Date> rulesPausedUntil{};
    std::int64_t historyRetentionDays = 7;
    bool inferHostnames = true;

    VELMORA_FIELDS(FirewallSettings, newAppMode, trustAppleSoftware, askFallback, killSwitch,
                   killSwitchAllowsLAN, killSwitchAllowsCaptivePortal, lockdown, lockdownSince,
                   rulesPausedUntil, historyRetentionDays, inferHostnames)
    VELMORA_VALUE_EQUALITY(FirewallSettings)
};

}  // namespace velmora
