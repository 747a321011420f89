#pragma once
// Which network interfaces are tunnels, by the beginning of their names. Every part of the system
// that tells tunnels from physical interfaces uses this one list.

#include <array>
#include <string_view>

namespace velmora {

// The platform's own tunnel names and those of Linux (tun/tap devices, WireGuard, VTI).
inline constexpr std::array<std::string_view, 7> kTunnelInterfacePrefixes{
    "utun", "ipsec", "ppp", "tun", "wg", "tap", "vti"};

// True when `name` begins with one of the tunnel prefixes (letter case counts).
constexpr bool isTunnelInterfaceName(std::string_view name) {
    for (std::string_view prefix : kTunnelInterfacePrefixes) {
        if (name.starts_with(prefix)) return true;
    }
    return false;
}

// A tunnel, or the loopback interface ("lo", "lo0").
constexpr bool isTunnelOrLoopbackInterfaceName(std::string_view name) {
    return isTunnelInterfaceName(name) || name.starts_with("lo");
}

}  // namespace velmora
