/*
 * Converts styles and accents to and from their stored text, and derives colours and animations
 * from them. Parsing compares against the same raw value functions that produce the text, so both
 * directions stay in step. Text that isn't recognised gives no value, and the caller picks the
 * fallback: defaults for a window's theme, the window's own style for the popover.
 */
#include "app/design/VLTheme.hpp"

namespace velmora {

std::string_view rawValue(VLStyle style) {
    return style == VLStyle::glass ? "glass" : "signal";
}

std::string_view rawValue(VLAccent accent) {
    switch (accent) {
        case VLAccent::frost:
            return "frost";
        case VLAccent::teal:
            return "teal";
        case VLAccent::snow:
            return "snow";
    }
    // Reached only by a value outside the enum; the switch has no default label, so a compiler can
    // warn when a new accent lacks a case.
    return "frost";
}

std::optional<VLStyle> styleFromRaw(std::string_view raw) {
    // Only styles listed in kAllStyles can be parsed, so a new style must be added there too.
    for (VLStyle s : kAllStyles)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

std::optional<VLAccent> accentFromRaw(std::string_view raw) {
    for (VLAccent a : kAllAccents)
        if (rawValue(a) == raw) return a;
    return std::nullopt;
}

std::string_view displayName(VLAccent accent) {
    switch (accent) {
        case VLAccent::frost:
            return "Frost";
        case VLAccent::teal:
            return "Teal";
        case VLAccent::snow:
            return "Snow";
    }
    return "Frost";
}

VLRgba color(VLAccent accent) {
    switch (accent) {
        case VLAccent::frost:
            return VLRgba::fromHex(0x88C0D0);
        case VLAccent::teal:
            return VLRgba::fromHex(0x8FBCBB);
        case VLAccent::snow:
            return VLRgba::fromHex(0xECEFF4);
    }
    return VLRgba::fromHex(0x88C0D0);
}

VLTheme VLTheme::fromPreferences(std::optional<std::string_view> style,
                                 std::optional<std::string_view> accent) {
    // Style and accent are resolved separately, so one bad value doesn't discard the other:
    // "Signal" with "teal" gives glass with teal.
    const auto s = style ? styleFromRaw(*style) : std::nullopt;
    const auto a = accent ? accentFromRaw(*accent) : std::nullopt;
    return VLTheme(s.value_or(VLStyle::glass), a.value_or(VLAccent::frost));
}

VLAnimation VLTheme::stateAnimation() const {
    // For a spring, 0.45 is the response and 0.8 the damping; the curve below leaves damping at 0
    // because it doesn't apply.
    if (isGlass()) return {VLAnimation::Kind::spring, 0.45, 0.8, false, false};
    return {VLAnimation::Kind::easeOut, 0.25, 0, false, false};
}

std::optional<VLAnimation> VLTheme::pulseAnimation() const {
    // No value means the signal style has no pulse at all, so callers must handle its absence.
    if (!isGlass()) return std::nullopt;
    return VLAnimation{VLAnimation::Kind::easeInOut, 1.2, 0, true, true};
}

VLStyle resolvePopoverStyle(std::string_view popoverPreference, VLStyle windowStyle) {
    if (popoverPreference == "glass") return VLStyle::glass;
    if (popoverPreference == "signal") return VLStyle::signal;
    return windowStyle;
}

}  // namespace velmora
