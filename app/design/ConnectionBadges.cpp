#include "app/design/ConnectionBadges.hpp"

namespace velmora {

VLDirectionBadgeLook directionBadgeLook(std::string_view direction, bool compact,
                                        const VLTheme& theme) {
    const bool inbound = direction == "inbound";
    const bool mono = compact || !theme.isGlass();
    VLDirectionBadgeLook look{};
    look.icon = inbound ? VLIcon::inbound : VLIcon::outbound;
    look.text = inbound ? (compact ? "IN" : "Inbound") : (compact ? "OUT" : "Outbound");
    look.accessibilityLabel = inbound ? "Inbound" : "Outbound";
    look.color = inbound ? inboundColor : outboundColor;
    look.monoFont = mono;
    look.fontSize = mono ? 10 : 11;
    look.weight = mono ? VLFontWeight::medium : VLFontWeight::semibold;
    return look;
}

std::optional<VLVerdictChipLook> verdictChipLook(std::string_view verdict) {
    if (verdict == "allowed") return VLVerdictChipLook{"Allowed", Tone::secure, false};
    if (verdict == "blocked") return VLVerdictChipLook{"Blocked", Tone::danger, true};
    if (verdict == "pending") return VLVerdictChipLook{"Waiting", Tone::warning, true};
    return std::nullopt;
}

VLRouteLook routeLabelLook(std::string_view scope, std::string_view route) {
    if (scope == "localNetwork" || scope == "multicast")
        return {"Local network", VLColor::statusInfo};
    if (scope == "loopback") return {"This Mac", VLColor::textTertiary};
    if (route == "tunnel") return {"Through VelmoraVPN", VLColor::statusSecure};
    if (route == "direct") return {"Direct to internet", VLColor::statusWarning};
    return {"Internet", VLColor::textTertiary};
}

}  // namespace velmora
