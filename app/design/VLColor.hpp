#pragma once
// The app's fixed palette: every colour a view draws comes from here or from an accent.
#include <cstdint>
#include <span>
#include <string_view>

namespace velmora {

// An sRGB colour made of a 24-bit 0xRRGGBB value and an opacity.
struct VLRgba {
    std::uint32_t hex = 0;
    double opacity = 1.0;

    // Bits above 23 are ignored, as the palette only ever means 24-bit values.
    static constexpr VLRgba fromHex(std::uint32_t value, double alpha = 1.0) {
        return VLRgba{value & 0xFFFFFFu, alpha};
    }
    constexpr double red() const { return double((hex >> 16) & 0xFF) / 255.0; }
    constexpr double green() const { return double((hex >> 8) & 0xFF) / 255.0; }
    constexpr double blue() const { return double(hex & 0xFF) / 255.0; }
    // The same colour with its opacity scaled, as a view's opacity modifier does.
    constexpr VLRgba withOpacity(double factor) const { return VLRgba{hex, opacity * factor}; }
    constexpr bool isClear() const { return opacity == 0.0; }
    friend constexpr bool operator==(const VLRgba&, const VLRgba&) = default;
};

inline constexpr VLRgba kClear{0x000000, 0.0};

namespace VLColor {
inline constexpr VLRgba bgBase = VLRgba::fromHex(0x2E3440);
inline constexpr VLRgba bgSunken = VLRgba::fromHex(0x2A2F3A);
inline constexpr VLRgba bgRaised = VLRgba::fromHex(0x3B4252);
inline constexpr VLRgba bgRaised2 = VLRgba::fromHex(0x434C5E);
inline constexpr VLRgba bgOverlay = VLRgba::fromHex(0x3B4252, 0.92);
inline constexpr VLRgba bgScrim = VLRgba::fromHex(0x141820, 0.6);
inline constexpr VLRgba heroTop = VLRgba::fromHex(0x323A47);
inline constexpr VLRgba heroBottom = VLRgba::fromHex(0x43556D);
inline constexpr VLRgba borderSubtle = VLRgba::fromHex(0xD8DEE9, 0.08);
inline constexpr VLRgba borderDefault = VLRgba::fromHex(0xD8DEE9, 0.14);
inline constexpr VLRgba borderStrong = VLRgba::fromHex(0xD8DEE9, 0.22);
inline constexpr VLRgba focusRing = VLRgba::fromHex(0x88C0D0);
inline constexpr VLRgba textPrimary = VLRgba::fromHex(0xECEFF4);
inline constexpr VLRgba textSecondary = VLRgba::fromHex(0xD8DEE9);
inline constexpr VLRgba textTertiary = VLRgba::fromHex(0xB8C0CE);
inline constexpr VLRgba textDisabled = VLRgba::fromHex(0x8792A5);
inline constexpr VLRgba textOnAction = VLRgba::fromHex(0xFFFFFF);
inline constexpr VLRgba textOnAccent = VLRgba::fromHex(0x2E3440);
inline constexpr VLRgba textDanger = VLRgba::fromHex(0xE5A0A6);
inline constexpr VLRgba actionPrimary = VLRgba::fromHex(0x5577A0);
inline constexpr VLRgba actionPrimaryPressed = VLRgba::fromHex(0x4C6C94);
inline constexpr VLRgba actionPrimaryHover = VLRgba::fromHex(0x4F7099);
inline constexpr VLRgba actionDanger = VLRgba::fromHex(0xA5525A);
inline constexpr VLRgba statusSecure = VLRgba::fromHex(0xA3BE8C);
inline constexpr VLRgba statusWarning = VLRgba::fromHex(0xEBCB8B);
inline constexpr VLRgba statusDanger = VLRgba::fromHex(0xBF616A);
inline constexpr VLRgba statusInfo = VLRgba::fromHex(0x88C0D0);
inline constexpr VLRgba statusSecureBg = VLRgba::fromHex(0xA3BE8C, 0.12);
inline constexpr VLRgba statusWarningBg = VLRgba::fromHex(0xEBCB8B, 0.12);
inline constexpr VLRgba statusDangerBg = VLRgba::fromHex(0xBF616A, 0.15);
inline constexpr VLRgba chartUpload = VLRgba::fromHex(0x4C566A);
inline constexpr VLRgba chartGrid = VLRgba::fromHex(0xD8DEE9, 0.1);

struct Named {
    std::string_view name;
    VLRgba value;
};
// Every constant with its name, in declared order (for the QML palette and the tests).
std::span<const Named> all();
}  // namespace VLColor

// Traffic direction marks, outside the palette proper.
inline constexpr VLRgba outboundColor = VLColor::statusInfo;
inline constexpr VLRgba inboundColor = VLRgba::fromHex(0xB48EAD);

}  // namespace velmora
