#pragma once
// The five-valued status scale of toasts, tiles, chips and banners, with its three colours.
#include <array>
#include <optional>
#include <string_view>

#include "app/design/VLColor.hpp"

namespace velmora {

enum class Tone { secure, warning, danger, info, neutral };

inline constexpr std::array<Tone, 5> kAllTones{Tone::secure, Tone::warning, Tone::danger,
                                               Tone::info, Tone::neutral};

std::string_view caseName(Tone tone);
std::optional<Tone> toneFromName(std::string_view name);
// The text colour of the tone.
VLRgba color(Tone tone);
// Dots, icons and outlines drawn in the tone.
VLRgba markColor(Tone tone);
// The tone's background tint.
VLRgba tint(Tone tone);
// An outline in the tone: its mark colour at 0.3.
inline VLRgba outline(Tone tone) {
    return markColor(tone).withOpacity(0.3);
}
// The value colour of a data list row, which has its own table (neutral is tertiary there).
VLRgba dataListValueColor(std::optional<Tone> tone);

}  // namespace velmora
