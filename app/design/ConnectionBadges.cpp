/*
 * Turns a connection's direction, verdict, scope and route into the wording and colours that
 * badges and labels show. The overloads on enums make the choice; those on strings parse with
 * fromString and hand over to them. Text that doesn't parse falls back to outbound for a direction
 * and to unknown for scope and route, while a verdict then gives no chip at all.
 */
#include "app/design/ConnectionBadges.hpp"

#include "model/PlatformWording.hpp"

namespace velmora {

VLDirectionBadgeLook directionBadgeLook(FlowDirection direction, bool compact,
                                        const VLTheme& theme) {
    const bool inbound = direction == FlowDirection::inbound;
    // Compact badges are mono in both themes, full-size ones only off glass. On glass, compact
    // inbound is "IN" at 10 medium and full size is "Inbound" at 11 semibold.
    const bool mono = compact || !theme.isGlass();
    VLDirectionBadgeLook look{};
    look.icon = inbound ? VLIcon::inbound : VLIcon::outbound;
    look.text = inbound ? (compact ? "IN" : "Inbound") : (compact ? "OUT" : "Outbound");
    // Stays the full word even when the visible text is shortened.
    look.accessibilityLabel = inbound ? "Inbound" : "Outbound";
    look.color = inbound ? inboundColor : outboundColor;
    look.monoFont = mono;
    look.fontSize = mono ? 10 : 11;
    look.weight = mono ? VLFontWeight::medium : VLFontWeight::semibold;
    return look;
}

VLDirectionBadgeLook directionBadgeLook(std::string_view direction, bool compact,
                                        const VLTheme& theme) {
    return directionBadgeLook(
        fromString<FlowDirection>(direction).value_or(FlowDirection::outbound), compact, theme);
}

VLVerdictChipLook verdictChipLook(Verdict verdict) {
    switch (verdict) {
        case Verdict::allowed:
            return {"Allowed", Tone::secure, false};
        case Verdict::blocked:
            return {"Blocked", Tone::danger, true};
        case Verdict::pending:
            return {"Waiting", Tone::warning, true};
    }
    // Reached only by a value outside the enumerators, which is shown as waiting rather than as
    // allowed.
    return {"Waiting", Tone::warning, true};
}

std::optional<VLVerdictChipLook> verdictChipLook(std::string_view verdict) {
    const auto parsed = fromString<Verdict>(verdict);
    if (!parsed) return std::nullopt;
    return verdictChipLook(*parsed);
}

VLRouteLook routeLabelLook(NetScope scope, RouteKind route) {
    // Scope is decided first: localNetwork with a tunnel route still reads "Local network". Only
    // internet and unknown go on to the route.
    switch (scope) {
        case NetScope::localNetwork:
        case NetScope::multicast:
            return {"Local network", VLColor::statusInfo};
        case NetScope::loopback:
            return {linuxLabel("This Mac"), VLColor::textTertiary};
        case NetScope::internet:
        case NetScope::unknown:
            break;
    }
    switch (route) {
        case RouteKind::tunnel:
            return {"Through VelmoraVPN", VLColor::statusSecure};
        case RouteKind::direct:
            return {"Direct to internet", VLColor::statusWarning};
        case RouteKind::unknown:
            break;
    }
    // The route is unknown here, so the label claims neither tunnel nor direct.
    return {"Internet", VLColor::textTertiary};
}

VLRouteLook routeLabelLook(std::string_view scope, std::string_view route) {
    return routeLabelLook(fromString<NetScope>(scope).value_or(NetScope::unknown),
                          fromString<RouteKind>(route).value_or(RouteKind::unknown));
}

}  // namespace velmora
