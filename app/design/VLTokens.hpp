#pragma once
// Spacing on a 4-point grid, the fixed sizes of controls, rows, bars and the status orb, and the
// measures and fills of the app shell.
#include "app/design/VLColor.hpp"

namespace velmora {

namespace VLSpace {
inline constexpr double s1 = 4;
inline constexpr double s2 = 8;
inline constexpr double s3 = 12;
inline constexpr double s4 = 16;
inline constexpr double s5 = 20;
inline constexpr double s6 = 24;
inline constexpr double s8 = 32;
inline constexpr double s10 = 40;
inline constexpr double s12 = 48;
inline constexpr double screenMobile = 24;
inline constexpr double screenDesktop = 32;
}  // namespace VLSpace

namespace VLSize {
inline constexpr double touchMin = 44;
inline constexpr double buttonMobile = 56;
inline constexpr double buttonDesktop = 34;
inline constexpr double segmentMobile = 38;
inline constexpr double segmentDesktop = 26;
inline constexpr double inputMobile = 46;
inline constexpr double inputDesktop = 36;
inline constexpr double rowMobile = 56;
inline constexpr double rowDesktop = 54;
inline constexpr double tabBar = 64;
inline constexpr double tabBarInset = 26;
inline constexpr double sidebarDesktop = 236;
inline constexpr double signalTopBar = 58;
inline constexpr double iconTile = 40;
inline constexpr double icon = 22;
inline constexpr double orbMobile = 208;
inline constexpr double orbDesktop = 228;
inline constexpr double orbPopover = 120;
inline constexpr double popoverWidth = 360;
}  // namespace VLSize

// The window shell's measures: sidebar, signal top bar, popover, icon tiles and the toast.
namespace VLShell {
inline constexpr double sidebarWidth = VLSize::sidebarDesktop;
inline constexpr VLRgba sidebarFill = VLColor::bgSunken;
inline constexpr double topBarHeight = VLSize::signalTopBar;
inline constexpr VLRgba topBarFill = VLColor::bgSunken;
inline constexpr double popoverWidth = VLSize::popoverWidth;
inline constexpr VLRgba popoverFill = VLColor::bgBase;
inline constexpr double iconTile = VLSize::iconTile;
inline constexpr double iconTileRadius = 10;
inline constexpr VLRgba iconTileFill = VLColor::bgRaised2;
inline constexpr VLRgba toastFill = VLColor::bgRaised2;
inline constexpr VLRgba toastOutline = VLColor::borderDefault;
inline constexpr double toastBottomSpace = 24;
}  // namespace VLShell

}  // namespace velmora
