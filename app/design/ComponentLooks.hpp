#pragma once
// The state-dependent choices of the shared components that are more than a style switch:
// button fills, chip and banner colours, the stat tile's figure and outline.
#include <optional>

#include "app/design/Tone.hpp"
#include "app/design/VLIcon.hpp"
#include "app/design/VLTheme.hpp"

namespace velmora {

// Pressed wins over hovered.
VLRgba primaryButtonFill(bool pressed, bool hovered);
VLRgba secondaryButtonFill(bool pressed, bool hovered);
// The destructive action of a confirmation: the palette's danger fill, a little deeper (drawn at
// less opacity over the dark dialog) under the pointer and while pressed.
VLRgba dangerButtonFill(bool pressed, bool hovered);
// Primary and secondary buttons dim when disabled; the link button never does.
inline double buttonOpacity(bool enabled) {
    return enabled ? 1.0 : 0.45;
}
VLRgba linkButtonColor(const VLTheme& theme, bool pressed);

struct VLChipLook {
    VLRgba dot;
    VLRgba label;
    VLRgba fill;
    VLRgba stroke;
    const VLTextStyle* labelStyle;
};

VLChipLook statusChipLook(Tone tone, bool tinted, const VLTheme& theme);

// Check mark for secure, alert for every other tone.
inline VLIcon stateBannerIcon(Tone tone) {
    return tone == Tone::secure ? VLIcon::check : VLIcon::alert;
}

// The toast's icon and its colour: the alert in the deep red for danger, else the check mark in
// the tone's mark colour.
struct VLToastLook {
    VLIcon icon;
    VLRgba iconColor;
};
inline VLToastLook toastLook(Tone tone) {
    return {tone == Tone::danger ? VLIcon::alert : VLIcon::check, markColor(tone)};
}

struct VLStatFigureLook {
    bool toneFigure;  // "Inter" 22 bold in the tone's colour, else the monoData style
    VLRgba color;
};

VLStatFigureLook statTileFigure(std::optional<Tone> tone, bool primary, const VLTheme& theme);
// Glass outline: secure and warning tiles are outlined in their colour, others as a card.
VLRgba statTileOutline(std::optional<Tone> tone, const VLTheme& theme);

}  // namespace velmora
