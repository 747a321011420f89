#pragma once
// Packet marks shared by the firewall's netfilter rules and its own sockets.

#include <cstdint>

namespace velmora {

/// Sockets of the extension itself (the DNS proxy's upstream connections among them) carry this
/// mark (SO_MARK); every rule of the firewall lets such packets through untouched.
inline constexpr std::uint32_t kFirewallBypassMark = 0x564d0001;
/// Set on a dropped outgoing packet that is sent round the hook again to be rejected, so the
/// app's connect fails at once instead of retrying.
inline constexpr std::uint32_t kFirewallRejectMark = 0x564d0002;

}  // namespace velmora
