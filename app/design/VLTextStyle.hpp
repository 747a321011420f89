#pragma once
// The fifteen text styles of the type scale and the spacing they turn into.
#include <span>
#include <string_view>

namespace velmora {

enum class VLFontWeight { regular = 400, medium = 500, semibold = 600, bold = 700, heavy = 800 };

// The platform text style whose accessibility scaling a size follows.
enum class VLRelativeTextStyle {
    largeTitle,
    title2,
    title3,
    headline,
    body,
    callout,
    caption,
    caption2
};

inline constexpr std::string_view kSansFamily = "Inter";
inline constexpr std::string_view kMonoFamily = "JetBrains Mono";

struct VLTextStyle {
    double size;
    VLFontWeight weight;
    double lineHeight;  // multiple of size
    double trackingEm;  // fraction of size
    bool mono;
    bool uppercase;
    VLRelativeTextStyle relativeTo;

    std::string_view family() const { return mono ? kMonoFamily : kSansFamily; }
    // Letter spacing in points.
    double tracking() const { return size * trackingEm; }
    // Extra space between lines: only the part of the line height above 1.2 counts.
    double lineSpacing() const {
        const double extra = size * (lineHeight - 1.2);
        return extra > 0 ? extra : 0.0;
    }
    friend bool operator==(const VLTextStyle&, const VLTextStyle&) = default;

    static const VLTextStyle displayXXL;
    static const VLTextStyle displayXL;
    static const VLTextStyle title1Desktop;
    static const VLTextStyle title1;
    static const VLTextStyle title2;
    static const VLTextStyle title3;
    static const VLTextStyle body;
    static const VLTextStyle bodyStrong;
    static const VLTextStyle callout;
    static const VLTextStyle caption;
    static const VLTextStyle micro;
    static const VLTextStyle tabLabel;
    static const VLTextStyle monoData;
    static const VLTextStyle monoBody;
    static const VLTextStyle monoLabel;

    struct Named {
        std::string_view name;
        const VLTextStyle* style;
    };
    // The named styles in declared order.
    static std::span<const Named> all();
};

}  // namespace velmora
