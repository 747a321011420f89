/*
 * Builds the lists that pair each screen-level colour and text-style name with what it stands for,
 * so that code can go through the aliases by name. Both tables are function-local statics, and the
 * returned spans refer to them without copying and stay valid once the call returns.
 */
#include "app/design/ScreenNames.hpp"

#include <array>

namespace velmora {

std::span<const VLColor::Named> VLScreenColor::all() {
    // The count is part of the type: a new alias needs its row here and a higher number, or the
    // initialiser does not compile.
    static constexpr std::array<VLColor::Named, 23> kAll{{
        {"background", background},
        {"surface", surface},
        {"raised", raised},
        {"sunken", sunken},
        {"textPrimary", textPrimary},
        {"textSecondary", textSecondary},
        {"textMuted", textMuted},
        {"neutral", neutral},
        {"divider", divider},
        {"hairline", hairline},
        {"radioMark", radioMark},
        {"secure", secure},
        {"warning", warning},
        {"danger", danger},
        {"info", info},
        {"dangerDeep", dangerDeep},
        {"secureTint", secureTint},
        {"warningTint", warningTint},
        {"dangerTint", dangerTint},
        {"outbound", outbound},
        {"inbound", inbound},
        {"heroTop", heroTop},
        {"heroBottom", heroBottom},
    }};
    return kAll;
}

std::span<const VLTextStyle::Named> VLScreenText::all() {
    // The aliases are references, so `&` yields the address of the underlying style. `largeTitle`
    // and `heavy40` therefore hold the same pointer, and a pointer does not identify a name.
    static const std::array<VLTextStyle::Named, 19> kAll{{
        {"largeTitle", &largeTitle},
        {"title2", &title2},
        {"headline", &headline},
        {"body", &body},
        {"callout", &callout},
        {"caption", &caption},
        {"caption2", &caption2},
        {"monoCaption", &monoCaption},
        {"monoCaps", &monoCaps},
        {"heavy40", &heavy40},
        {"heavy32", &heavy32},
        {"bold22", &bold22},
        {"semibold17", &semibold17},
        {"regular15", &regular15},
        {"semibold15", &semibold15},
        {"regular13", &regular13},
        {"regular12", &regular12},
        {"mono12", &mono12},
        {"monoCaps11", &monoCaps11},
    }};
    return kAll;
}

}  // namespace velmora
