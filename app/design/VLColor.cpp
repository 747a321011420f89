/*
 * Lists the palette's colours under their own names, so that code can look through the palette
 * without naming each constant. The table is a compile-time constant inside the function, so it is
 * ready even when called during the start-up of other static objects, and the returned span stays
 * valid throughout.
 */
#include "app/design/VLColor.hpp"

#include <array>

namespace velmora::VLColor {

std::span<const Named> all() {
    // Each name is typed by hand beside its constant, so renaming a colour means changing both;
    // the compiler checks only the constant.
    static constexpr std::array<Named, 32> kAll{{
        {"bgBase", bgBase},
        {"bgSunken", bgSunken},
        {"bgRaised", bgRaised},
        {"bgRaised2", bgRaised2},
        {"bgOverlay", bgOverlay},
        {"bgScrim", bgScrim},
        {"heroTop", heroTop},
        {"heroBottom", heroBottom},
        {"borderSubtle", borderSubtle},
        {"borderDefault", borderDefault},
        {"borderStrong", borderStrong},
        {"focusRing", focusRing},
        {"textPrimary", textPrimary},
        {"textSecondary", textSecondary},
        {"textTertiary", textTertiary},
        {"textDisabled", textDisabled},
        {"textOnAction", textOnAction},
        {"textOnAccent", textOnAccent},
        {"textDanger", textDanger},
        {"actionPrimary", actionPrimary},
        {"actionPrimaryPressed", actionPrimaryPressed},
        {"actionPrimaryHover", actionPrimaryHover},
        {"actionDanger", actionDanger},
        {"statusSecure", statusSecure},
        {"statusWarning", statusWarning},
        {"statusDanger", statusDanger},
        {"statusInfo", statusInfo},
        {"statusSecureBg", statusSecureBg},
        {"statusWarningBg", statusWarningBg},
        {"statusDangerBg", statusDangerBg},
        {"chartUpload", chartUpload},
        {"chartGrid", chartGrid},
    }};
    return kAll;
}

}  // namespace velmora::VLColor
