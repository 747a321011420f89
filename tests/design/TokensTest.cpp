// Palette, theme, text styles, spacing and icons.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/design/ScreenNames.hpp"
#include "app/design/VLColor.hpp"
#include "app/design/VLIcon.hpp"
#include "app/design/VLTextStyle.hpp"
#include "app/design/VLTheme.hpp"
#include "app/design/VLTokens.hpp"

namespace velmora {
namespace {

// Rows are matched to the palette by index, so the order of VLColor::all() is pinned as well as
// each name, hex and opacity. A colour added, moved or dropped there needs the same change here,
// in the same position.
TEST(Palette, ConstantsHaveTheirExactValues) {
    struct Row {
        const char* name;
        std::uint32_t hex;
        double opacity;
    };
    const Row rows[] = {
        {"bgBase", 0x2E3440, 1},
        {"bgSunken", 0x2A2F3A, 1},
        {"bgRaised", 0x3B4252, 1},
        {"bgRaised2", 0x434C5E, 1},
        {"bgOverlay", 0x3B4252, 0.92},
        {"bgScrim", 0x141820, 0.6},
        {"heroTop", 0x323A47, 1},
        {"heroBottom", 0x43556D, 1},
        {"borderSubtle", 0xD8DEE9, 0.08},
        {"borderDefault", 0xD8DEE9, 0.14},
        {"borderStrong", 0xD8DEE9, 0.22},
        {"focusRing", 0x88C0D0, 1},
        {"textPrimary", 0xECEFF4, 1},
        {"textSecondary", 0xD8DEE9, 1},
        {"textTertiary", 0xB8C0CE, 1},
        {"textDisabled", 0x8792A5, 1},
        {"textOnAction", 0xFFFFFF, 1},
        {"textOnAccent", 0x2E3440, 1},
        {"textDanger", 0xE5A0A6, 1},
        {"actionPrimary", 0x5577A0, 1},
        {"actionPrimaryPressed", 0x4C6C94, 1},
        {"actionPrimaryHover", 0x4F7099, 1},
        {"actionDanger", 0xA5525A, 1},
        {"statusSecure", 0xA3BE8C, 1},
        {"statusWarning", 0xEBCB8B, 1},
        {"statusDanger", 0xBF616A, 1},
        {"statusInfo", 0x88C0D0, 1},
        {"statusSecureBg", 0xA3BE8C, 0.12},
        {"statusWarningBg", 0xEBCB8B, 0.12},
        {"statusDangerBg", 0xBF616A, 0.15},
        {"chartUpload", 0x4C566A, 1},
        {"chartGrid", 0xD8DEE9, 0.1},
    };
    const auto all = VLColor::all();
    // An ASSERT, because the loop below runs to all.size() and indexes rows with it: a longer
    // palette would read past the end of the array.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Puts the colour's name into each failure message of this round, which would otherwise
        // show only the indexed expressions.
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(all[i].name, rows[i].name);
        EXPECT_EQ(all[i].value.hex, rows[i].hex);
        EXPECT_DOUBLE_EQ(all[i].value.opacity, rows[i].opacity);
    }
}

TEST(Palette, ComponentsAreBytesOver255AndHighBitsAreIgnored) {
    // 0x2E3440 splits into the bytes 0x2E, 0x34 and 0x40, which are 46, 52 and 64; each is divided
    // by 255 to give a component from 0 to 1.
    EXPECT_DOUBLE_EQ(VLColor::bgBase.red(), 46.0 / 255);
    EXPECT_DOUBLE_EQ(VLColor::bgBase.green(), 52.0 / 255);
    EXPECT_DOUBLE_EQ(VLColor::bgBase.blue(), 64.0 / 255);
    // The top byte 0xFF is dropped, not read as an alpha value. Equality also needs opacity 1, so
    // that is what fromHex gives when called with the hex alone.
    EXPECT_EQ(VLRgba::fromHex(0xFF2E3440), VLColor::bgBase);
}

// Ties together names that must keep one value. Changing one side alone, say statusInfo without
// focusRing, fails here even after the table above has been updated.
TEST(Palette, SharedColoursAreTheSame) {
    EXPECT_EQ(VLColor::focusRing, VLColor::statusInfo);
    EXPECT_EQ(outboundColor, VLColor::statusInfo);
    EXPECT_EQ(color(VLAccent::frost), VLColor::statusInfo);
    EXPECT_EQ(VLColor::textPrimary, color(VLAccent::snow));
    EXPECT_EQ(VLColor::textOnAccent, VLColor::bgBase);
    // This colour and teal's below have no row in the palette table, so they are held against
    // literals instead of a palette name.
    EXPECT_EQ(inboundColor, VLRgba::fromHex(0xB48EAD));
    EXPECT_EQ(color(VLAccent::teal), VLRgba::fromHex(0x8FBCBB));
    // The three borders differ only in opacity.
    EXPECT_EQ(VLColor::borderSubtle.hex, VLColor::borderStrong.hex);
    // borderStrong is the common reference: two comparisons against it are enough to show that
    // three hex values agree.
    EXPECT_EQ(VLColor::borderDefault.hex, VLColor::borderStrong.hex);
    // The hex values are equal, so this can only hold because comparing colours takes opacity into
    // account, here 0.08 against 0.14.
    EXPECT_NE(VLColor::borderSubtle, VLColor::borderDefault);
}

// Parsing is case-sensitive and reports a failure as nullopt. It never picks a default itself;
// that is left to fromPreferences, so a caller can tell a bad value from a real one.
TEST(Theme, RawValuesParseOnlyExactly) {
    EXPECT_EQ(styleFromRaw("glass"), VLStyle::glass);
    EXPECT_EQ(styleFromRaw("signal"), VLStyle::signal);
    EXPECT_EQ(styleFromRaw("Glass"), std::nullopt);
    EXPECT_EQ(styleFromRaw(""), std::nullopt);
    EXPECT_EQ(accentFromRaw("teal"), VLAccent::teal);
    EXPECT_EQ(accentFromRaw("SNOW"), std::nullopt);
    EXPECT_EQ(displayName(VLAccent::frost), "Frost");
    EXPECT_EQ(displayName(VLAccent::teal), "Teal");
    EXPECT_EQ(displayName(VLAccent::snow), "Snow");
    // These two index checks also pin positions in the lists: snow is the third accent and signal
    // the second style.
    EXPECT_EQ(rawValue(kAllAccents[2]), "snow");
    EXPECT_EQ(rawValue(kAllStyles[1]), "signal");
}

// Each preference falls back on its own, style to glass and accent to frost. An unknown string is
// treated just like a missing one, and a bad value on one side leaves a good value on the other
// untouched.
TEST(Theme, PreferencesThatAreNotRawValuesCountAsAbsent) {
    EXPECT_EQ(VLTheme::fromPreferences("neon", "purple"), VLTheme(VLStyle::glass, VLAccent::frost));
    EXPECT_EQ(VLTheme::fromPreferences(std::nullopt, "teal"),
              VLTheme(VLStyle::glass, VLAccent::teal));
    EXPECT_EQ(VLTheme::fromPreferences("signal", std::nullopt),
              VLTheme(VLStyle::signal, VLAccent::frost));
    EXPECT_EQ(VLTheme::environmentDefault(), VLTheme(VLStyle::glass, VLAccent::frost));
}

TEST(Theme, PopoverStyleFollowsTheWindowUnlessChosen) {
    // Here and in the next check the chosen style is the opposite of the window's, so the result
    // cannot have come from the window by accident.
    EXPECT_EQ(resolvePopoverStyle("signal", VLStyle::glass), VLStyle::signal);
    EXPECT_EQ(resolvePopoverStyle("glass", VLStyle::signal), VLStyle::glass);
    EXPECT_EQ(resolvePopoverStyle("follow", VLStyle::signal), VLStyle::signal);
    // "Signal" is not an exact raw value, so it acts like "follow" and the window's glass wins. A
    // parser that ignored case would return signal here.
    EXPECT_EQ(resolvePopoverStyle("Signal", VLStyle::glass), VLStyle::glass);
}

// Both themes use the same accent, so any difference between them comes from the style. The accent
// is teal, not the default frost, which would hide a member that ignores the theme's accent.
TEST(Theme, DerivedMembersPerStyle) {
    const VLTheme glass(VLStyle::glass, VLAccent::teal);
    const VLTheme signal(VLStyle::signal, VLAccent::teal);
    EXPECT_TRUE(glass.isGlass());
    EXPECT_FALSE(signal.isGlass());
    EXPECT_EQ(glass.accentColor(), color(VLAccent::teal));
    EXPECT_EQ(signal.accentColor(), color(VLAccent::teal));
    EXPECT_EQ(glass.radiusSm(), 10);
    EXPECT_EQ(signal.radiusSm(), 6);
    EXPECT_EQ(glass.radiusMd(), 16);
    EXPECT_EQ(signal.radiusMd(), 10);
    EXPECT_EQ(glass.radiusLg(), 24);
    EXPECT_EQ(signal.radiusLg(), 14);
    EXPECT_EQ(glass.radiusTabBar(), 32);
    EXPECT_EQ(signal.radiusTabBar(), 0);
    EXPECT_EQ(glass.cardFill(), VLColor::bgRaised);
    EXPECT_EQ(signal.cardFill(), VLColor::bgBase);
    EXPECT_EQ(glass.cardStroke(), VLColor::borderSubtle);
    // Where a style draws no line, the member returns a clear colour instead of an optional, so
    // callers can paint it without a special case.
    EXPECT_TRUE(signal.cardStroke().isClear());
    // Glass marks a selected row with a faint 0.08 fill plus a 0.4 stroke. Signal has no stroke
    // and uses a slightly stronger fill of 0.1.
    EXPECT_EQ(glass.rowSelectedFill(), color(VLAccent::teal).withOpacity(0.08));
    EXPECT_EQ(signal.rowSelectedFill(), color(VLAccent::teal).withOpacity(0.1));
    EXPECT_EQ(glass.rowSelectedStroke(), color(VLAccent::teal).withOpacity(0.4));
    EXPECT_TRUE(signal.rowSelectedStroke().isClear());
    EXPECT_TRUE(glass.sectionRule().isClear());
    EXPECT_EQ(signal.sectionRule(), VLColor::borderDefault);
    EXPECT_EQ(glass.rowDivider(), VLColor::borderSubtle);
    EXPECT_EQ(signal.rowDivider(), VLColor::borderSubtle);
    // Compares addresses, not contents: label() must return a reference to the shared style
    // itself, and a copy with equal fields would fail.
    EXPECT_EQ(&glass.label(), &VLTextStyle::caption);
    EXPECT_EQ(&signal.label(), &VLTextStyle::monoLabel);
    // The extra parentheses around the braced value are required. Without them the preprocessor
    // would split it at its commas into several macro arguments.
    EXPECT_EQ(glass.stateAnimation(),
              (VLAnimation{VLAnimation::Kind::spring, 0.45, 0.8, false, false}));
    EXPECT_EQ(signal.stateAnimation(),
              (VLAnimation{VLAnimation::Kind::easeOut, 0.25, 0, false, false}));
    // An ASSERT, since the next check dereferences the optional. Signal has no pulse at all, so
    // code using pulseAnimation() has to handle the empty case.
    ASSERT_TRUE(glass.pulseAnimation().has_value());
    EXPECT_EQ(*glass.pulseAnimation(),
              (VLAnimation{VLAnimation::Kind::easeInOut, 1.2, 0, true, true}));
    EXPECT_FALSE(signal.pulseAnimation().has_value());
    // Unlike the other radii, the pill radius must be the same for each combination of style and
    // accent.
    for (VLStyle s : kAllStyles)
        for (VLAccent a : kAllAccents) EXPECT_EQ(VLTheme(s, a).radiusPill, 999);
}

TEST(TextStyles, TheScale) {
    using W = VLFontWeight;
    struct Row {
        const char* name;
        double size;
        W weight;
        double lineHeight;
        double trackingEm;
        bool mono;
        bool uppercase;
    };
    // As with the palette, rows are matched by position, so the order of VLTextStyle::all() counts
    // too. lineHeight is a multiple of size and trackingEm a fraction of it, not points.
    const Row rows[] = {
        {"displayXXL", 88, W::heavy, 0.92, -0.05, false, false},
        {"displayXL", 76, W::heavy, 0.95, -0.05, false, false},
        {"title1Desktop", 40, W::heavy, 1.1, -0.03, false, false},
        {"title1", 32, W::heavy, 1.1, -0.03, false, false},
        {"title2", 22, W::bold, 1.2, -0.02, false, false},
        {"title3", 17, W::semibold, 1.3, -0.01, false, false},
        {"body", 15, W::regular, 1.45, 0, false, false},
        {"bodyStrong", 15, W::semibold, 1.35, 0, false, false},
        {"callout", 13, W::regular, 1.4, 0, false, false},
        {"caption", 12, W::regular, 1.35, 0, false, false},
        {"micro", 11, W::medium, 1.3, 0, false, false},
        {"tabLabel", 10, W::semibold, 1.2, 0, false, false},
        {"monoData", 20, W::medium, 1.2, 0, true, false},
        {"monoBody", 12, W::regular, 1.4, 0, true, false},
        {"monoLabel", 11, W::regular, 1.3, 0.08, true, true},
    };
    const auto all = VLTextStyle::all();
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        // The entries hold pointers to the styles, so this reads the shared object and not a copy.
        const VLTextStyle& s = *all[i].style;
        EXPECT_EQ(all[i].name, rows[i].name);
        EXPECT_EQ(s.size, rows[i].size);
        EXPECT_EQ(s.weight, rows[i].weight);
        EXPECT_DOUBLE_EQ(s.lineHeight, rows[i].lineHeight);
        EXPECT_DOUBLE_EQ(s.trackingEm, rows[i].trackingEm);
        EXPECT_EQ(s.mono, rows[i].mono);
        EXPECT_EQ(s.uppercase, rows[i].uppercase);
        // The family follows from the mono flag alone; size and weight play no part in it.
        EXPECT_EQ(s.family(), rows[i].mono ? "JetBrains Mono" : "Inter");
    }
    EXPECT_EQ(VLTextStyle::title2.relativeTo, VLRelativeTextStyle::title2);
    EXPECT_EQ(VLTextStyle::monoData.relativeTo, VLRelativeTextStyle::title3);
}

TEST(TextStyles, OnlyLineHeightAbove1_2BecomesLineSpacing) {
    EXPECT_NEAR(VLTextStyle::body.lineSpacing(), 3.75, 1e-9);
    EXPECT_NEAR(VLTextStyle::caption.lineSpacing(), 1.8, 1e-9);
    EXPECT_NEAR(VLTextStyle::title3.lineSpacing(), 1.7, 1e-9);
    // title2 sits exactly on the 1.2 limit, so nothing is left over; the tolerance absorbs any
    // rounding in the subtraction.
    EXPECT_NEAR(VLTextStyle::title2.lineSpacing(), 0, 1e-9);
    // At 0.92 the formula would give 88 × −0.28 = −24.64. Tighter styles are cut off at exactly
    // zero instead of getting negative spacing.
    EXPECT_EQ(VLTextStyle::displayXXL.lineSpacing(), 0);
    EXPECT_EQ(VLTextStyle::title1.lineSpacing(), 0);
    // Tracking is size × trackingEm and, unlike line spacing, may be negative: 88 × −0.05 = −4.4,
    // while monoLabel gives 11 × 0.08 = 0.88.
    EXPECT_NEAR(VLTextStyle::displayXXL.tracking(), -4.4, 1e-9);
    EXPECT_NEAR(VLTextStyle::monoLabel.tracking(), 0.88, 1e-9);
}

// The number in a spacing name is its count of four-point steps, so s5 is 20 and s12 is 48. The
// sizes follow no such rule: 34, 26 and 58 are off the grid and have to be pinned one by one.
TEST(Tokens, SpacingIsOnTheFourPointGridAndSizesAreFixed) {
    EXPECT_EQ(VLSpace::s1, 4);
    EXPECT_EQ(VLSpace::s5, 20);
    EXPECT_EQ(VLSpace::s8, 32);
    EXPECT_EQ(VLSpace::s10, 40);
    EXPECT_EQ(VLSpace::s12, 48);
    EXPECT_EQ(VLSpace::screenMobile, 24);
    EXPECT_EQ(VLSpace::screenDesktop, 32);
    EXPECT_EQ(VLSize::touchMin, 44);
    EXPECT_EQ(VLSize::buttonDesktop, 34);
    EXPECT_EQ(VLSize::segmentDesktop, 26);
    EXPECT_EQ(VLSize::inputDesktop, 36);
    EXPECT_EQ(VLSize::rowDesktop, 54);
    EXPECT_EQ(VLSize::sidebarDesktop, 236);
    EXPECT_EQ(VLSize::signalTopBar, 58);
    EXPECT_EQ(VLSize::icon, 22);
    EXPECT_EQ(VLSize::orbMobile, 208);
    EXPECT_EQ(VLSize::orbDesktop, 228);
    EXPECT_EQ(VLSize::orbPopover, 120);
    EXPECT_EQ(VLSize::popoverWidth, 360);
}

// The screens' names are aliases read by value: where a name is also the palette's, it may mean
// another colour (textSecondary), never a new one.
TEST(ScreenNames, AliasesOfThePaletteByValue) {
    // The same name can differ between the two sets. textSecondary here is 0xB8C0CE, which the
    // palette calls textTertiary, while the palette's own textSecondary value appears here as
    // neutral.
    const struct {
        const char* name;
        std::uint32_t hex;
        double opacity;
    } rows[] = {
        {"background", 0x2E3440, 1},  {"surface", 0x3B4252, 1},     {"raised", 0x434C5E, 1},
        {"sunken", 0x2A2F3A, 1},      {"textPrimary", 0xECEFF4, 1}, {"textSecondary", 0xB8C0CE, 1},
        {"textMuted", 0x8792A5, 1},   {"neutral", 0xD8DEE9, 1},     {"divider", 0xD8DEE9, 0.08},
        {"hairline", 0xD8DEE9, 0.14}, {"radioMark", 0xD8DEE9, 0.22}, {"secure", 0xA3BE8C, 1},
        {"warning", 0xEBCB8B, 1},     {"danger", 0xE5A0A6, 1},      {"info", 0x88C0D0, 1},
        {"dangerDeep", 0xBF616A, 1},  {"secureTint", 0xA3BE8C, 0.12}, {"warningTint", 0xEBCB8B, 0.12},
        {"dangerTint", 0xBF616A, 0.15}, {"outbound", 0x88C0D0, 1},  {"inbound", 0xB48EAD, 1},
        {"heroTop", 0x323A47, 1},     {"heroBottom", 0x43556D, 1},
    };
    const auto all = VLScreenColor::all();
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(all[i].name, rows[i].name);
        EXPECT_EQ(all[i].value, VLRgba::fromHex(rows[i].hex, rows[i].opacity));
        bool inPalette = false;
        // Looks for the value anywhere in the palette, opacity included, so a tint such as
        // 0xA3BE8C at 0.12 is not satisfied by the opaque colour. Only inboundColor may be missing
        // from the palette.
        for (const auto& p : VLColor::all()) inPalette = inPalette || p.value == all[i].value;
        EXPECT_TRUE(inPalette || all[i].value == inboundColor);
    }
    // Text aliases are checked by address, so each must be the very same style object; a separate
    // style with equal fields is not enough.
    EXPECT_EQ(&VLScreenText::monoCaps, &VLTextStyle::monoLabel);
    EXPECT_EQ(&VLScreenText::monoCaption, &VLTextStyle::monoBody);
    EXPECT_EQ(&VLScreenText::headline, &VLTextStyle::title3);
    EXPECT_EQ(&VLScreenText::caption2, &VLTextStyle::micro);
    EXPECT_EQ(&VLScreenText::semibold15, &VLTextStyle::bodyStrong);
    EXPECT_EQ(VLScreenText::all().size(), 19u);
}

TEST(Tokens, TheShellsMeasures) {
    // The sidebar, top bar and popover measures repeat values pinned for VLSize above, so changing
    // one of them means updating both tests.
    EXPECT_EQ(VLShell::sidebarWidth, 236);
    EXPECT_EQ(VLShell::sidebarFill, VLRgba::fromHex(0x2A2F3A));
    EXPECT_EQ(VLShell::topBarHeight, 58);
    EXPECT_EQ(VLShell::topBarFill, VLRgba::fromHex(0x2A2F3A));
    EXPECT_EQ(VLShell::popoverWidth, 360);
    EXPECT_EQ(VLShell::popoverFill, VLRgba::fromHex(0x2E3440));
    EXPECT_EQ(VLShell::iconTile, 40);
    EXPECT_EQ(VLShell::iconTileFill, VLRgba::fromHex(0x434C5E));
    EXPECT_EQ(VLShell::toastFill, VLRgba::fromHex(0x434C5E));
    EXPECT_EQ(VLShell::toastOutline, VLRgba::fromHex(0xD8DEE9, 0.14));
    EXPECT_EQ(VLShell::toastBottomSpace, 24);
}

TEST(Icons, ThirtyThreeDistinctAssetNamesThatRoundTrip) {
    const auto& all = allIcons();
    ASSERT_EQ(all.size(), 33u);
    // A set drops duplicates, so its size after the loop shows whether two icons share an asset
    // name. The round trip alone would report such a clash less directly.
    std::set<std::string> raws;
    for (VLIcon icon : all) {
        raws.insert(std::string(rawValue(icon)));
        EXPECT_EQ(iconFromRaw(rawValue(icon)), icon);
        EXPECT_EQ(iconFromName(caseName(icon)), icon);
    }
    EXPECT_EQ(raws.size(), 33u);
    EXPECT_EQ(rawValue(all.front()), "home-shield");
    EXPECT_EQ(rawValue(all.back()), "key-password");
    EXPECT_EQ(rawValue(VLIcon::lock), "security-lock");
    // Some enumerators cannot carry their asset's name, since `export` is a C++ keyword. The raw
    // value keeps the plain word.
    EXPECT_EQ(rawValue(VLIcon::importIcon), "import");
    EXPECT_EQ(rawValue(VLIcon::exportIcon), "export");
    // An asset name need not resemble the case name, so it must be looked up and never built from
    // it.
    EXPECT_EQ(rawValue(VLIcon::badgeOK), "orb-badge-connected");
}

// The two lookups differ in what they accept: iconFromRaw takes asset names only, while
// iconFromName takes case names and asset names. Both want an exact match and return nullopt
// otherwise.
TEST(Icons, UnknownOrMiscasedNamesGiveNoIcon) {
    EXPECT_EQ(iconFromRaw("Search"), std::nullopt);
    EXPECT_EQ(iconFromRaw("overview"), std::nullopt);  // a case name, not an asset name
    // The trailing space is enough to miss, as input is not trimmed.
    EXPECT_EQ(iconFromRaw("home-shield "), std::nullopt);
    EXPECT_EQ(iconFromRaw(""), std::nullopt);
    EXPECT_EQ(iconFromName("overview"), VLIcon::overview);
    EXPECT_EQ(iconFromName("home-shield"), VLIcon::overview);
    EXPECT_EQ(iconFromName("Overview"), std::nullopt);
}

}  // namespace
}  // namespace velmora
