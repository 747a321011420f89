/*
 * Picks component colours and text styles from button state, tone and theme. The functions keep no
 * state: each combines palette colours, the tone helpers and the theme, and returns its result by
 * value.
 */
#include "app/design/ComponentLooks.hpp"

namespace velmora {

VLRgba primaryButtonFill(bool pressed, bool hovered) {
    if (pressed) return VLColor::actionPrimaryPressed;
    if (hovered) return VLColor::actionPrimaryHover;
    return VLColor::actionPrimary;
}

VLRgba secondaryButtonFill(bool pressed, bool hovered) {
    // At rest the button has no fill; pressed and hovered look the same.
    return pressed || hovered ? VLColor::bgRaised2.withOpacity(0.6) : kClear;
}

VLRgba dangerButtonFill(bool pressed, bool hovered) {
    if (pressed) return VLColor::actionDanger.withOpacity(0.8);
    if (hovered) return VLColor::actionDanger.withOpacity(0.9);
    return VLColor::actionDanger;
}

VLRgba linkButtonColor(const VLTheme& theme, bool pressed) {
    return theme.accentColor().withOpacity(pressed ? 0.7 : 1.0);
}

VLChipLook statusChipLook(Tone tone, bool tinted, const VLTheme& theme) {
    VLChipLook look{};
    look.dot = markColor(tone);
    look.label = tinted ? color(tone) : VLColor::textSecondary;
    look.fill = tinted ? tint(tone) : VLColor::textSecondary.withOpacity(0.06);
    look.stroke = tinted ? outline(tone) : VLColor::borderDefault;
    // Only a tinted chip outside the glass theme gets monoLabel; tinted glass chips and all
    // untinted ones take micro.
    look.labelStyle = tinted && !theme.isGlass() ? &VLTextStyle::monoLabel : &VLTextStyle::micro;
    return look;
}

VLStatFigureLook statTileFigure(std::optional<Tone> tone, bool primary, const VLTheme& theme) {
    // A tone other than neutral wins over primary, so a primary warning tile shows the warning
    // colour. On glass, primary alone changes nothing.
    if (tone && *tone != Tone::neutral) return {true, color(*tone)};
    if (primary && !theme.isGlass()) return {false, theme.accentColor()};
    return {false, VLColor::textPrimary};
}

VLRgba statTileOutline(std::optional<Tone> tone, const VLTheme& theme) {
    // An empty tone matches neither test and gets the card stroke.
    if (tone == Tone::secure) return VLColor::statusSecure.withOpacity(0.3);
    if (tone == Tone::warning) return VLColor::statusWarning.withOpacity(0.3);
    return theme.cardStroke();
}

}  // namespace velmora
