/*
 * Defines the values of the type scale and a table that pairs each style with its name. Sizes are
 * in points, while line height and tracking are relative to the size, so changing a size also
 * changes the spacing computed from it. The table points at the style objects themselves, so a
 * style reached by name is the same object as the static member.
 */
#include "app/design/VLTextStyle.hpp"

#include <array>

namespace velmora {

using W = VLFontWeight;
using R = VLRelativeTextStyle;

// The values follow field order: size, weight, line height, tracking, mono, uppercase, relative
// style. Here tracking comes to 88 * -0.05 = -4.4 points, and a line height below 1.2 gives no
// extra line spacing.
const VLTextStyle VLTextStyle::displayXXL{88, W::heavy, 0.92, -0.05, false, false, R::largeTitle};
const VLTextStyle VLTextStyle::displayXL{76, W::heavy, 0.95, -0.05, false, false, R::largeTitle};
const VLTextStyle VLTextStyle::title1Desktop{40, W::heavy, 1.1, -0.03, false, false, R::largeTitle};
const VLTextStyle VLTextStyle::title1{32, W::heavy, 1.1, -0.03, false, false, R::largeTitle};
const VLTextStyle VLTextStyle::title2{22, W::bold, 1.2, -0.02, false, false, R::title2};
const VLTextStyle VLTextStyle::title3{17, W::semibold, 1.3, -0.01, false, false, R::headline};
// Line spacing comes to 15 * (1.45 - 1.2) = 3.75 points.
const VLTextStyle VLTextStyle::body{15, W::regular, 1.45, 0, false, false, R::body};
const VLTextStyle VLTextStyle::bodyStrong{15, W::semibold, 1.35, 0, false, false, R::body};
const VLTextStyle VLTextStyle::callout{13, W::regular, 1.4, 0, false, false, R::callout};
const VLTextStyle VLTextStyle::caption{12, W::regular, 1.35, 0, false, false, R::caption};
const VLTextStyle VLTextStyle::micro{11, W::medium, 1.3, 0, false, false, R::caption2};
const VLTextStyle VLTextStyle::tabLabel{10, W::semibold, 1.2, 0, false, false, R::caption2};
const VLTextStyle VLTextStyle::monoData{20, W::medium, 1.2, 0, true, false, R::title3};
const VLTextStyle VLTextStyle::monoBody{12, W::regular, 1.4, 0, true, false, R::caption};
const VLTextStyle VLTextStyle::monoLabel{11, W::regular, 1.3, 0.08, true, true, R::caption2};

std::span<const VLTextStyle::Named> VLTextStyle::all() {
    // Static storage keeps the returned span valid after the call. The array size must match the
    // rows, as a missing row would leave an empty name and a null style pointer.
    static const std::array<Named, 15> kAll{{
        {"displayXXL", &displayXXL},
        {"displayXL", &displayXL},
        {"title1Desktop", &title1Desktop},
        {"title1", &title1},
        {"title2", &title2},
        {"title3", &title3},
        {"body", &body},
        {"bodyStrong", &bodyStrong},
        {"callout", &callout},
        {"caption", &caption},
        {"micro", &micro},
        {"tabLabel", &tabLabel},
        {"monoData", &monoData},
        {"monoBody", &monoBody},
        {"monoLabel", &monoLabel},
    }};
    return kAll;
}

}  // namespace velmora
