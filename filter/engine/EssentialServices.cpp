/*
 * Holds the table of system services that the engine exempts and looks one up by signing
 * identifier. The lookup compares text alone, so the caller must check the signer first, as the
 * engine does.
 */
#include "filter/engine/EssentialServices.hpp"

namespace velmora {

// Rows marked false are not allowed outright; the engine keeps them for its kill switch step. The
// size is repeated in the header: a surplus row fails to compile, while a missing one leaves a
// blank entry at the end.
const std::array<EssentialServices::Entry, 18> EssentialServices::all{{
    {"com.apple.mDNSResponder", "DNS (mDNSResponder)", true},
    {"com.apple.mDNSResponderHelper", "DNS helper", true},
    {"com.apple.configd", "Network configuration and DHCP", true},
    {"com.apple.neagent", "macOS VPN agent (IKEv2)", true},
    {"com.apple.nesessionmanager", "macOS VPN session manager", true},
    {"com.apple.nehelper", "Network Extension helper", true},
    {"com.apple.timed", "Time sync", true},
    {"com.apple.captiveagent", "Captive portal check", false},
    {"com.apple.CaptiveNetworkAssistant", "Captive portal sign-in", false},
    {"deb:systemd-resolved:systemd-resolved", "DNS (systemd-resolved)", true},
    {"deb:systemd:systemd-networkd", "Network configuration (systemd-networkd)", true},
    {"deb:network-manager:NetworkManager", "Network configuration (NetworkManager)", true},
    {"deb:isc-dhcp-client:dhclient", "DHCP client (dhclient)", true},
    {"deb:dhcpcd-base:dhcpcd", "DHCP client (dhcpcd)", true},
    {"deb:wpasupplicant:wpa_supplicant", "Wi-Fi sign-in (wpa_supplicant)", true},
    {"deb:systemd-timesyncd:systemd-timesyncd", "Time sync (systemd-timesyncd)", true},
    {"deb:chrony:chronyd", "Time sync (chronyd)", true},
    {"deb:ntpsec:ntpd", "Time sync (ntpd)", true},
}};

std::optional<EssentialServices::Entry> EssentialServices::entry(
    std::optional<std::string_view> signingID) {
    if (!signingID) return std::nullopt;
    // A linear scan, so the first of two equal identifiers would win. The returned copy's views
    // point to string literals and stay valid.
    for (const auto& e : all) {
        if (e.signingID == *signingID) return e;
    }
    return std::nullopt;
}

}  // namespace velmora
