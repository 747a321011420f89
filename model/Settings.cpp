/*
 * Gives each kill-switch mode its fixed display text; a value outside the enumeration reads as
 * "Off".
 */
#include "model/Settings.hpp"

namespace velmora {

std::string_view label(KillSwitchMode mode) {
    switch (mode) {
        case KillSwitchMode::off:
            return "Off";
        case KillSwitchMode::vpnOnly:
            return "VPN only";
        case KillSwitchMode::strict:
            return "Strict";
    }
    return "Off";
}

}  // namespace velmora
