#pragma once
// The colour and text-style names the screens and the shell use, as aliases of the palette and
// the type scale. They differ from the palette's own names and must be read by value: the
// screens' `textSecondary` is the palette's `textTertiary` (#B8C0CE), their `neutral` the
// palette's `textSecondary` (#D8DEE9). Kept apart from `VLColor` so that no name means two
// colours.
#include <span>
#include <string_view>

#include "app/design/VLColor.hpp"
#include "app/design/VLTextStyle.hpp"

namespace velmora {

namespace VLScreenColor {
inline constexpr VLRgba background = VLColor::bgBase;
inline constexpr VLRgba surface = VLColor::bgRaised;
inline constexpr VLRgba raised = VLColor::bgRaised2;
inline constexpr VLRgba sunken = VLColor::bgSunken;  // sidebar and top bar
inline constexpr VLRgba textPrimary = VLColor::textPrimary;
inline constexpr VLRgba textSecondary = VLColor::textTertiary;
inline constexpr VLRgba textMuted = VLColor::textDisabled;
inline constexpr VLRgba neutral = VLColor::textSecondary;
inline constexpr VLRgba divider = VLColor::borderSubtle;
inline constexpr VLRgba hairline = VLColor::borderDefault;
inline constexpr VLRgba radioMark = VLColor::borderStrong;  // unselected radio marks
inline constexpr VLRgba secure = VLColor::statusSecure;
inline constexpr VLRgba warning = VLColor::statusWarning;
inline constexpr VLRgba danger = VLColor::textDanger;
inline constexpr VLRgba info = VLColor::statusInfo;
inline constexpr VLRgba dangerDeep = VLColor::statusDanger;
inline constexpr VLRgba secureTint = VLColor::statusSecureBg;
inline constexpr VLRgba warningTint = VLColor::statusWarningBg;
inline constexpr VLRgba dangerTint = VLColor::statusDangerBg;
inline constexpr VLRgba outbound = outboundColor;
inline constexpr VLRgba inbound = inboundColor;
inline constexpr VLRgba heroTop = VLColor::heroTop;  // the onboarding gradient
inline constexpr VLRgba heroBottom = VLColor::heroBottom;

// Every alias with its name, in declared order.
std::span<const VLColor::Named> all();
}  // namespace VLScreenColor

namespace VLScreenText {
// By the platform style they scale with.
inline const VLTextStyle& largeTitle = VLTextStyle::title1Desktop;
inline const VLTextStyle& title2 = VLTextStyle::title2;
inline const VLTextStyle& headline = VLTextStyle::title3;
inline const VLTextStyle& body = VLTextStyle::body;
inline const VLTextStyle& callout = VLTextStyle::callout;
inline const VLTextStyle& caption = VLTextStyle::caption;
inline const VLTextStyle& caption2 = VLTextStyle::micro;
inline const VLTextStyle& monoCaption = VLTextStyle::monoBody;
inline const VLTextStyle& monoCaps = VLTextStyle::monoLabel;
// By size and weight ("the 12-point regular style").
inline const VLTextStyle& heavy40 = VLTextStyle::title1Desktop;
inline const VLTextStyle& heavy32 = VLTextStyle::title1;
inline const VLTextStyle& bold22 = VLTextStyle::title2;
inline const VLTextStyle& semibold17 = VLTextStyle::title3;
inline const VLTextStyle& regular15 = VLTextStyle::body;
inline const VLTextStyle& semibold15 = VLTextStyle::bodyStrong;
inline const VLTextStyle& regular13 = VLTextStyle::callout;
inline const VLTextStyle& regular12 = VLTextStyle::caption;
inline const VLTextStyle& mono12 = VLTextStyle::monoBody;
inline const VLTextStyle& monoCaps11 = VLTextStyle::monoLabel;

std::span<const VLTextStyle::Named> all();
}  // namespace VLScreenText

}  // namespace velmora
