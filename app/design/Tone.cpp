/*
 * Translates a tone into its name and into separate colours for text, marks and backgrounds.
 * `color` is the base table: `markColor` and `dataListValueColor` depart from it for certain tones
 * and defer to it for the others, so a change there reaches them too.
 */
#include "app/design/Tone.hpp"

namespace velmora {

std::string_view caseName(Tone tone) {
    switch (tone) {
        case Tone::secure:
            return "secure";
        case Tone::warning:
            return "warning";
        case Tone::danger:
            return "danger";
        case Tone::info:
            return "info";
        case Tone::neutral:
            return "neutral";
    }
    return "neutral";
}

// Compares with the output of `caseName`, case included; an unknown name gives no value, not
// neutral.
std::optional<Tone> toneFromName(std::string_view name) {
    for (Tone t : kAllTones)
        if (caseName(t) == name) return t;
    return std::nullopt;
}

VLRgba color(Tone tone) {
    switch (tone) {
        case Tone::secure:
            return VLColor::statusSecure;
        case Tone::warning:
            return VLColor::statusWarning;
        case Tone::danger:
            return VLColor::textDanger;
        case Tone::info:
            return VLColor::statusInfo;
        case Tone::neutral:
            return VLColor::textSecondary;
    }
    return VLColor::textSecondary;
}

VLRgba markColor(Tone tone) {
    switch (tone) {
        case Tone::danger:
            return VLColor::statusDanger;
        case Tone::neutral:
            return VLColor::textTertiary;
        // Secure, warning and info use one colour for text and marks alike. A tone added later
        // would land here without a compiler warning.
        default:
            return color(tone);
    }
}

VLRgba tint(Tone tone) {
    switch (tone) {
        case Tone::secure:
            return VLColor::statusSecureBg;
        case Tone::warning:
            return VLColor::statusWarningBg;
        case Tone::danger:
            return VLColor::statusDangerBg;
        case Tone::info:
            // Info and neutral derive their tint from the text colour by lowering its opacity, so
            // they follow any change to it.
            return VLColor::statusInfo.withOpacity(0.12);
        case Tone::neutral:
            return VLColor::textSecondary.withOpacity(0.06);
    }
    return VLColor::textSecondary.withOpacity(0.06);
}

VLRgba dataListValueColor(std::optional<Tone> tone) {
    // No tone at all means an ordinary value in the primary text colour, which differs from an
    // explicit neutral.
    if (!tone) return VLColor::textPrimary;
    return *tone == Tone::neutral ? VLColor::textTertiary : color(*tone);
}

}  // namespace velmora
