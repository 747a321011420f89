// Firewall state, tones, connection badges, component looks and the orb and chart geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/design/ComponentLooks.hpp"
#include "app/design/ConnectionBadges.hpp"
#include "app/design/FirewallState.hpp"
#include "app/design/ShieldOrbGeometry.hpp"
#include "app/design/ThroughputGeometry.hpp"
#include "app/design/Tone.hpp"

namespace velmora {
namespace {

// Both themes share one accent, so where a test expects different results from them, the style
// alone is the cause.
const VLTheme kGlass(VLStyle::glass, VLAccent::frost);
const VLTheme kSignal(VLStyle::signal, VLAccent::frost);

TEST(FirewallStateColour, PerStateAndStyle) {
    struct Row {
        FirewallState state;
        VLRgba glass;
        VLRgba signal;
    };
    // The styles part ways in two states: off is a quiet border grey in glass but a warning in
    // signal, and notRunning takes the text variant of the danger colour in signal.
    const Row rows[] = {
        {FirewallState::active, color(VLAccent::frost), color(VLAccent::frost)},
        {FirewallState::attention, VLColor::statusWarning, VLColor::statusWarning},
        {FirewallState::lockdown, VLColor::statusWarning, VLColor::statusWarning},
        {FirewallState::paused, VLColor::statusWarning, VLColor::statusWarning},
        {FirewallState::off, VLColor::borderStrong, VLColor::statusWarning},
        {FirewallState::notRunning, VLColor::statusDanger, VLColor::textDanger},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(caseName(row.state)));
        EXPECT_EQ(color(row.state, kGlass), row.glass);
        EXPECT_EQ(color(row.state, kSignal), row.signal);
    }
    // Only the active state follows the accent.
    const VLTheme snow(VLStyle::glass, VLAccent::snow);
    // Comparing with kGlass instead of listing colours again keeps this loop valid when the table
    // above changes. A newly added state that follows the accent would fail here.
    for (FirewallState s : kAllFirewallStates) {
        if (s == FirewallState::active)
            EXPECT_EQ(color(s, snow), color(VLAccent::snow));
        else
            EXPECT_EQ(color(s, snow), color(s, kGlass));
    }
}

TEST(FirewallStateColour, AnnouncementsBadgesAndNames) {
    EXPECT_EQ(accessibilityText(FirewallState::active), "Protected");
    EXPECT_EQ(accessibilityText(FirewallState::attention), "Needs attention");
    EXPECT_EQ(accessibilityText(FirewallState::lockdown), "Lockdown on");
    EXPECT_EQ(accessibilityText(FirewallState::paused), "Rules paused");
    EXPECT_EQ(accessibilityText(FirewallState::off), "Firewall off");
    EXPECT_EQ(accessibilityText(FirewallState::notRunning), "Not running");
    EXPECT_EQ(badgeIcon(FirewallState::active), VLIcon::badgeOK);
    EXPECT_EQ(badgeIcon(FirewallState::paused), VLIcon::badgeWarning);
    EXPECT_EQ(badgeIcon(FirewallState::lockdown), VLIcon::badgeWarning);
    // Having no badge is a result of its own, given as an empty optional, so callers must handle
    // it before drawing.
    EXPECT_EQ(badgeIcon(FirewallState::off), std::nullopt);
    EXPECT_EQ(badgeIcon(FirewallState::notRunning), VLIcon::badgeError);
    // The lookup is case-sensitive, and an unknown name gives an empty optional instead of a
    // default state.
    EXPECT_EQ(firewallStateFromName("notRunning"), FirewallState::notRunning);
    EXPECT_EQ(firewallStateFromName("NotRunning"), std::nullopt);
}

TEST(ConnectionState, PresentationTable) {
    EXPECT_EQ(connectionStateFromRaw("authenticating"), VLConnectionState::authenticating);
    EXPECT_EQ(connectionStateFromRaw("Connected"), std::nullopt);
    // Round trip over the whole list: a state whose raw name is missing from the parser, or shared
    // with another state, fails here.
    for (VLConnectionState s : kAllConnectionStates)
        EXPECT_EQ(connectionStateFromRaw(rawValue(s)), s);
    EXPECT_EQ(glassTitle(VLConnectionState::connecting), "Connecting\u2026");
    EXPECT_EQ(signalTitle(VLConnectionState::reconnecting), "Rerouting.");
    EXPECT_EQ(glassTitle(VLConnectionState::error), "Couldn't connect");
    EXPECT_EQ(signalTitle(VLConnectionState::disconnected), "Exposed.");
    // Disconnecting is tinted with a text grey in signal and a border grey in glass, so the tint
    // can't be looked up by state alone.
    EXPECT_EQ(tint(VLConnectionState::disconnecting, kSignal), VLColor::textTertiary);
    EXPECT_EQ(tint(VLConnectionState::disconnecting, kGlass), VLColor::borderStrong);
    EXPECT_EQ(tint(VLConnectionState::error, kSignal), VLColor::textDanger);
    // Glow and breathing are separate: a settled connection glows, authenticating breathes, and
    // connecting has no glow yet.
    EXPECT_TRUE(showsGlow(VLConnectionState::connected));
    EXPECT_FALSE(showsGlow(VLConnectionState::connecting));
    EXPECT_TRUE(breathes(VLConnectionState::authenticating));
    EXPECT_FALSE(breathes(VLConnectionState::disconnecting));
    EXPECT_EQ(primaryAction(VLConnectionState::connected, kGlass), "Disconnect");
    EXPECT_EQ(primaryAction(VLConnectionState::connected, kSignal), "Hold to disconnect");
    // While disconnecting there is nothing to press, hence the empty optional. For the error state
    // below only the presence of an action is checked, so its wording may change freely.
    EXPECT_EQ(primaryAction(VLConnectionState::disconnecting, kGlass), std::nullopt);
    EXPECT_TRUE(primaryAction(VLConnectionState::error, kSignal).has_value());
}

TEST(Tones, TextMarkAndTintColours) {
    struct Row {
        Tone tone;
        VLRgba text, mark, tint;
    };
    // Text and mark differ for danger and neutral only. Using one in place of the other would go
    // unnoticed with the remaining tones.
    const Row rows[] = {
        {Tone::secure, VLColor::statusSecure, VLColor::statusSecure, VLColor::statusSecureBg},
        {Tone::warning, VLColor::statusWarning, VLColor::statusWarning, VLColor::statusWarningBg},
        {Tone::danger, VLColor::textDanger, VLColor::statusDanger, VLColor::statusDangerBg},
        {Tone::info, VLColor::statusInfo, VLColor::statusInfo, VLRgba::fromHex(0x88C0D0, 0.12)},
        {Tone::neutral, VLColor::textSecondary, VLColor::textTertiary,
         VLRgba::fromHex(0xD8DEE9, 0.06)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(caseName(row.tone)));
        EXPECT_EQ(color(row.tone), row.text);
        EXPECT_EQ(markColor(row.tone), row.mark);
        EXPECT_EQ(tint(row.tone), row.tint);
        // The outline comes from the mark colour, not the text colour. For danger that is
        // statusDanger at 0.3, although its text uses textDanger.
        EXPECT_EQ(outline(row.tone), row.mark.withOpacity(0.3));
        EXPECT_EQ(toneFromName(caseName(row.tone)), row.tone);
    }
    // No tone and the neutral tone are different inputs: without a tone the value is in the
    // primary text colour, while neutral dims it to textTertiary, which is its mark colour and not
    // its usual text colour.
    EXPECT_EQ(dataListValueColor(std::nullopt), VLColor::textPrimary);
    EXPECT_EQ(dataListValueColor(Tone::neutral), VLColor::textTertiary);
    EXPECT_EQ(dataListValueColor(Tone::danger), VLColor::textDanger);
}

TEST(StatusChipLook, UntintedChipsDifferOnlyInTheirDot) {
    // Without tint the tone may reach the dot and nothing else. The signal style is used on
    // purpose here, as it changes the label style of tinted chips but must leave these at micro.
    for (Tone t : kAllTones) {
        const auto look = statusChipLook(t, false, kSignal);
        EXPECT_EQ(look.dot, markColor(t));
        EXPECT_EQ(look.label, VLColor::textSecondary);
        EXPECT_EQ(look.fill, VLRgba::fromHex(0xD8DEE9, 0.06));
        EXPECT_EQ(look.stroke, VLColor::borderDefault);
        EXPECT_EQ(look.labelStyle, &VLTextStyle::micro);
    }
    // Tinting a neutral chip leaves fill and label as they were, so the stroke is what sets it
    // apart: textTertiary at 0.3 instead of the default border.
    const auto neutral = statusChipLook(Tone::neutral, true, kGlass);
    EXPECT_EQ(neutral.fill, statusChipLook(Tone::neutral, false, kGlass).fill);
    EXPECT_EQ(neutral.label, VLColor::textSecondary);
    EXPECT_EQ(neutral.stroke, VLColor::textTertiary.withOpacity(0.3));
    // A tinted danger chip mixes two reds: dot and stroke use the mark colour, the label the text
    // colour.
    const auto danger = statusChipLook(Tone::danger, true, kSignal);
    EXPECT_EQ(danger.dot, VLColor::statusDanger);
    EXPECT_EQ(danger.stroke, VLColor::statusDanger.withOpacity(0.3));
    EXPECT_EQ(danger.label, VLColor::textDanger);
    // Label styles are compared by address, so the look must point at the shared style object and
    // not at a copy. The mono label needs both the tint and the signal style.
    EXPECT_EQ(danger.labelStyle, &VLTextStyle::monoLabel);
    EXPECT_EQ(statusChipLook(Tone::danger, true, kGlass).labelStyle, &VLTextStyle::micro);
}

TEST(ButtonLook, PressedWinsAndOnlyFramedButtonsDim) {
    // The first argument is pressed, the second hovered. Pressed is tested first, so a button held
    // down under the pointer shows the pressed fill.
    EXPECT_EQ(primaryButtonFill(false, false), VLColor::actionPrimary);
    EXPECT_EQ(primaryButtonFill(false, true), VLColor::actionPrimaryHover);
    EXPECT_EQ(primaryButtonFill(true, true), VLColor::actionPrimaryPressed);
    EXPECT_EQ(primaryButtonFill(true, false), VLColor::actionPrimaryPressed);
    // At rest this button has no fill at all, and hovering and pressing share one fill, unlike the
    // primary button.
    EXPECT_TRUE(secondaryButtonFill(false, false).isClear());
    EXPECT_EQ(secondaryButtonFill(false, true), VLColor::bgRaised2.withOpacity(0.6));
    EXPECT_EQ(secondaryButtonFill(true, false), VLColor::bgRaised2.withOpacity(0.6));
    EXPECT_EQ(buttonOpacity(false), 0.45);
    EXPECT_EQ(buttonOpacity(true), 1.0);
    // An accent other than the frost of the shared themes shows that the link colour is taken from
    // the theme passed in and isn't fixed.
    const VLTheme teal(VLStyle::signal, VLAccent::teal);
    EXPECT_EQ(linkButtonColor(teal, false), color(VLAccent::teal));
    EXPECT_EQ(linkButtonColor(teal, true), color(VLAccent::teal).withOpacity(0.7));
    EXPECT_EQ(stateBannerIcon(Tone::secure), VLIcon::check);
    // Only secure earns the check mark on a banner; the other tones, even info and neutral, get
    // the alert icon. Toasts choose differently.
    for (Tone t : {Tone::warning, Tone::danger, Tone::info, Tone::neutral})
        EXPECT_EQ(stateBannerIcon(t), VLIcon::alert);
}

TEST(ToastLook, DangerAlertsInTheDeepRedOthersCheckInTheirColour) {
    // The colours are written as hex values, not as palette names, so a change to the palette
    // itself also fails here. Danger must be 0xBF616A.
    const struct {
        Tone tone;
        VLIcon icon;
        std::uint32_t hex;
    } rows[] = {{Tone::secure, VLIcon::check, 0xA3BE8C},
                {Tone::warning, VLIcon::check, 0xEBCB8B},
                {Tone::danger, VLIcon::alert, 0xBF616A},
                {Tone::info, VLIcon::check, 0x88C0D0},
                {Tone::neutral, VLIcon::check, 0xB8C0CE}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(caseName(r.tone)));
        EXPECT_EQ(toastLook(r.tone).icon, r.icon);
        EXPECT_EQ(toastLook(r.tone).iconColor, VLRgba::fromHex(r.hex));
    }
    EXPECT_EQ(dangerButtonFill(false, false), VLColor::actionDanger);
    EXPECT_EQ(dangerButtonFill(true, true), VLColor::actionDanger.withOpacity(0.8));
}

TEST(StatTileLook, FigureAndOutline) {
    // toneFigure tells whether the tone supplied the colour. Neutral counts as no tone here and
    // falls back to the primary text colour.
    EXPECT_EQ(statTileFigure(Tone::danger, false, kGlass).toneFigure, true);
    EXPECT_EQ(statTileFigure(Tone::danger, false, kGlass).color, VLColor::textDanger);
    EXPECT_EQ(statTileFigure(Tone::neutral, false, kGlass).toneFigure, false);
    EXPECT_EQ(statTileFigure(Tone::neutral, false, kGlass).color, VLColor::textPrimary);
    // The accent flag works only in the signal style and only when no tone is given: glass ignores
    // it, and with Tone::info set the tone's colour wins.
    EXPECT_EQ(statTileFigure(std::nullopt, true, kSignal).color, color(VLAccent::frost));
    EXPECT_EQ(statTileFigure(std::nullopt, true, kGlass).color, VLColor::textPrimary);
    EXPECT_EQ(statTileFigure(Tone::info, true, kSignal).color, VLColor::statusInfo);
    EXPECT_EQ(statTileOutline(Tone::warning, kGlass), VLColor::statusWarning.withOpacity(0.3));
    EXPECT_EQ(statTileOutline(Tone::secure, kGlass), VLColor::statusSecure.withOpacity(0.3));
    // Danger shows in the figure but not in the outline, which stays the subtle border just as it
    // does without a tone.
    EXPECT_EQ(statTileOutline(Tone::danger, kGlass), VLColor::borderSubtle);
    EXPECT_EQ(statTileOutline(std::nullopt, kGlass), VLColor::borderSubtle);
}

TEST(ConnectionBadgeLook, DirectionVerdictAndRoute) {
    // The second argument asks for the compact form: a short capital text in mono at size 10, even
    // in glass. Since IN says little when read aloud, the accessibility label keeps the full word.
    const auto in = directionBadgeLook("inbound", true, kGlass);
    EXPECT_EQ(in.text, "IN");
    EXPECT_EQ(in.accessibilityLabel, "Inbound");
    EXPECT_TRUE(in.monoFont);
    EXPECT_EQ(in.fontSize, 10);
    EXPECT_EQ(in.weight, VLFontWeight::medium);
    EXPECT_EQ(in.icon, VLIcon::inbound);
    EXPECT_EQ(in.color, inboundColor);
    const auto outGlass = directionBadgeLook("outbound", false, kGlass);
    EXPECT_EQ(outGlass.text, "Outbound");
    EXPECT_FALSE(outGlass.monoFont);
    EXPECT_EQ(outGlass.fontSize, 11);
    EXPECT_EQ(outGlass.weight, VLFontWeight::semibold);
    EXPECT_EQ(outGlass.color, outboundColor);
    // In the long form the style picks the font: mono in signal, proportional in glass.
    EXPECT_TRUE(directionBadgeLook("outbound", false, kSignal).monoFont);

    EXPECT_EQ(verdictChipLook("allowed")->label, "Allowed");
    EXPECT_FALSE(verdictChipLook("allowed")->tinted);
    EXPECT_EQ(verdictChipLook("blocked")->tone, Tone::danger);
    EXPECT_EQ(verdictChipLook("pending")->label, "Waiting");
    EXPECT_TRUE(verdictChipLook("pending")->tinted);
    // An unknown verdict name gives no chip at all, whereas unknown directions and routes fall
    // back to a default label.
    EXPECT_EQ(verdictChipLook("maybe"), std::nullopt);

    struct Row {
        const char* scope;
        const char* route;
        const char* text;
        VLRgba dot;
    };
    // The scope is judged first: local network, multicast and loopback keep their label whatever
    // the route, so localNetwork with tunnel still reads Local network. The route counts for
    // internet and unknown scopes, and an unknown route ends in the plain Internet label.
    const Row rows[] = {
        {"localNetwork", "tunnel", "Local network", VLColor::statusInfo},
        {"multicast", "direct", "Local network", VLColor::statusInfo},
        {"loopback", "tunnel", "This computer", VLColor::textTertiary},
        {"internet", "tunnel", "Through VelmoraVPN", VLColor::statusSecure},
        {"unknown", "tunnel", "Through VelmoraVPN", VLColor::statusSecure},
        {"internet", "direct", "Direct to internet", VLColor::statusWarning},
        {"internet", "unknown", "Internet", VLColor::textTertiary},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.scope) + "/" + row.route);
        const auto look = routeLabelLook(row.scope, row.route);
        EXPECT_EQ(look.text, row.text);
        EXPECT_EQ(look.dot, row.dot);
    }
}

TEST(ConnectionBadgeLook, ModelValuesAndNamesAgree) {
    // The overloads that take model values must give the same looks as those that take names.
    // Multicast with a direct route repeats a row of the table above.
    ConnectionRecord record;
    record.scope = NetScope::multicast;
    record.route = RouteKind::direct;
    EXPECT_EQ(routeLabelLook(record).text, "Local network");
    EXPECT_EQ(routeLabelLook("nowhere", "sideways").text, "Internet");
    EXPECT_EQ(verdictChipLook(Verdict::blocked).label, "Blocked");
    EXPECT_EQ(directionBadgeLook(FlowDirection::inbound, false, kGlass).text, "Inbound");
    // An unrecognised direction counts as outbound.
    EXPECT_EQ(directionBadgeLook("sideways", false, kGlass).text, "Outbound");
}

TEST(OrbGeometry, FractionsOfTheSize) {
    // With size 120 the factors are easy to check: 120 * 1.1 = 132 for the frame, * 0.78 = 93.6
    // for the disc, * 0.32 = 38.4 for the icon and * 0.11 = 13.2 for the badge. The backdrop is 4
    // larger than the badge.
    const auto g = orbGeometry(120);
    EXPECT_NEAR(g.frame, 132, 1e-9);
    EXPECT_NEAR(g.disc, 93.6, 1e-9);
    EXPECT_NEAR(g.icon, 38.4, 1e-9);
    EXPECT_NEAR(g.badge, 13.2, 1e-9);
    EXPECT_NEAR(g.badgeBackdrop, 17.2, 1e-9);
    EXPECT_EQ(g.glowBlur, 40);
    EXPECT_EQ(g.ringLineWidth, 1.5);
    // Top trailing corner of the icon, moved 3.6 right and 2.4 up.
    EXPECT_NEAR(g.badgeCenterX, 19.2 - 6.6 + 3.6, 1e-9);
    // Offsets run from the centre with y pointing down, so up is negative: half the icon is 19.2
    // and half the badge 6.6, which gives 16.2 across and -15 down.
    EXPECT_NEAR(g.badgeCenterY, -19.2 + 6.6 - 2.4, 1e-9);
    // The glow blur doesn't grow with the orb: it is 40 at size 228 as well as at 120.
    EXPECT_EQ(orbGeometry(228).glowBlur, 40);
}

TEST(ChartGeometry, ScaleGridAndPolylines) {
    const std::vector<double> none;
    // The top is the largest sample of both series, but at least 1, times 1.15 for headroom. The
    // lower bound keeps an empty or idle chart from dividing by zero, and 0.9 therefore gives the
    // same top as no samples.
    EXPECT_DOUBLE_EQ(chartScaleTop(none, none), 1.15);
    EXPECT_DOUBLE_EQ(chartScaleTop(std::vector<double>{0.2, 0.9}, none), 1.15);
    EXPECT_DOUBLE_EQ(chartScaleTop(std::vector<double>{10}, std::vector<double>{1'000'000}),
                     1'150'000);
    // Four lines split the height into three equal bands, with the top and bottom edges included:
    // 0, 90/3, 2 * 90/3 and 90.
    const auto grid = chartGridLines(90);
    EXPECT_EQ(grid, (std::array<double, 4>{0, 30, 60, 90}));

    // One sample can't form a line, and spacing by count minus one would divide by zero, so the
    // result is empty.
    EXPECT_TRUE(chartPolyline(std::vector<double>{5}, 300, 100, 1.15).empty());
    // Height is measured from the bottom and y points down: 1,000,000 of 1,150,000 fills about 87
    // of 100, so the point lies near y = 13.
    const auto two = chartPolyline(std::vector<double>{0, 1'000'000}, 300, 100, 1'150'000);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], (VLPoint{0, 100}));  // zero on the bottom edge
    EXPECT_DOUBLE_EQ(two[1].x, 300);       // newest at the right edge
    EXPECT_NEAR(two[1].y, 100 - 100 / 1.15, 1e-9);
    // The spacing is the width divided by the gaps, not by the samples: 200 / 4 = 50. Dividing by
    // five would leave the newest sample short of the right edge.
    const auto five = chartPolyline(std::vector<double>{1, 1, 1, 1, 1}, 200, 100, 1.15);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_DOUBLE_EQ(five[1].x, 50);
    EXPECT_NEAR(five[4].y, 100 - 100 / 1.15, 1e-9);
}

TEST(ChartGeometry, AccessibilityValueReadsTheLastSamples) {
    const std::vector<double> none;
    EXPECT_EQ(chartAccessibilityValue(none, none), "Download 0 b/s, upload 0 b/s");
    // Only the newest sample of each series is read, so the leading 1 is ignored: 125,000 bytes
    // per second make 1.0 Mb/s. The series may differ in length, and an empty one reads as 0 b/s.
    EXPECT_EQ(chartAccessibilityValue(std::vector<double>{1, 125'000}, std::vector<double>{125}),
              "Download 1.0 Mb/s, upload 1 kb/s");
}

}  // namespace
}  // namespace velmora
