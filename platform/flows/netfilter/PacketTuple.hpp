#pragma once
// The addresses, ports and protocol of an IP packet's first bytes, as the netfilter hosts see
// them, with the textual forms used for flow endpoints.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

struct PacketTuple {
    int family = 0;    // AF_INET or AF_INET6
    int protocol = 0;  // IPPROTO_TCP or IPPROTO_UDP
    std::array<std::uint8_t, 16> source{};
    std::array<std::uint8_t, 16> destination{};
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;

    bool operator==(const PacketTuple&) const = default;
    auto operator<=>(const PacketTuple&) const = default;
};

/// Reads an IPv4 or IPv6 packet carrying TCP or UDP (IPv6 extension headers are skipped);
/// none for anything else or a packet too short to hold its ports.
std::optional<PacketTuple> readPacketTuple(const std::uint8_t* packet, std::size_t length);

/// True for a TCP packet that opens a connection (SYN without ACK), as a connect sends it.
bool opensTcpConnection(const std::uint8_t* packet, std::size_t length);

/// The address as text ("192.0.2.1", "2001:db8::1"); 16 bytes are read for AF_INET6, 4 else.
std::string addressText(int family, const std::array<std::uint8_t, 16>& address);

}  // namespace velmora
