#pragma once
// The display style and accent that travel together through every window, and the values that
// follow from them.
#include <array>
#include <optional>
#include <string_view>

#include "app/design/VLColor.hpp"
#include "app/design/VLTextStyle.hpp"

namespace velmora {

enum class VLStyle { glass, signal };
enum class VLAccent { frost, teal, snow };

inline constexpr std::array<VLStyle, 2> kAllStyles{VLStyle::glass, VLStyle::signal};
inline constexpr std::array<VLAccent, 3> kAllAccents{VLAccent::frost, VLAccent::teal,
                                                     VLAccent::snow};

std::string_view rawValue(VLStyle style);
std::string_view rawValue(VLAccent accent);
// Only the exact lower-case raw values give a value.
std::optional<VLStyle> styleFromRaw(std::string_view raw);
std::optional<VLAccent> accentFromRaw(std::string_view raw);
std::string_view displayName(VLAccent accent);
VLRgba color(VLAccent accent);

// A change-of-state animation: a spring in the glass style, an ease-out curve in signal.
struct VLAnimation {
    enum class Kind { spring, easeOut, easeInOut };
    Kind kind;
    double durationSeconds;  // response of a spring, length of a curve
    double dampingFraction;  // springs only
    bool repeatsForever;
    bool autoreverses;
    friend bool operator==(const VLAnimation&, const VLAnimation&) = default;
};

struct VLTheme {
    VLStyle style = VLStyle::glass;
    VLAccent accent = VLAccent::frost;
    // Turns a rounded rectangle into a capsule; the same in every theme and not settable.
    static constexpr double radiusPill = 999;

    VLTheme(VLStyle s, VLAccent a) : style(s), accent(a) {}

    // The theme of a window that has none set.
    static VLTheme environmentDefault() { return VLTheme(VLStyle::glass, VLAccent::frost); }
    // A scene root's theme from stored preferences; unknown or absent values give the defaults.
    static VLTheme fromPreferences(std::optional<std::string_view> style,
                                   std::optional<std::string_view> accent);

    bool isGlass() const { return style == VLStyle::glass; }
    VLRgba accentColor() const { return color(accent); }
    double radiusSm() const { return isGlass() ? 10 : 6; }
    double radiusMd() const { return isGlass() ? 16 : 10; }
    double radiusLg() const { return isGlass() ? 24 : 14; }
    double radiusTabBar() const { return isGlass() ? 32 : 0; }
    VLRgba cardFill() const { return isGlass() ? VLColor::bgRaised : VLColor::bgBase; }
    VLRgba cardStroke() const { return isGlass() ? VLColor::borderSubtle : kClear; }
    VLRgba rowSelectedFill() const { return accentColor().withOpacity(isGlass() ? 0.08 : 0.1); }
    VLRgba rowSelectedStroke() const { return isGlass() ? accentColor().withOpacity(0.4) : kClear; }
    VLRgba sectionRule() const { return isGlass() ? kClear : VLColor::borderDefault; }
    VLRgba rowDivider() const { return VLColor::borderSubtle; }
    const VLTextStyle& label() const {
        return isGlass() ? VLTextStyle::caption : VLTextStyle::monoLabel;
    }
    VLAnimation stateAnimation() const;
    std::optional<VLAnimation> pulseAnimation() const;

    friend bool operator==(const VLTheme&, const VLTheme&) = default;
};

// The menu-bar popover's style: "glass" or "signal" pick one, anything else follows the window.
VLStyle resolvePopoverStyle(std::string_view popoverPreference, VLStyle windowStyle);

}  // namespace velmora
