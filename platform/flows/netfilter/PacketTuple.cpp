/*
 * Decodes the start of a raw IP packet into family, protocol, addresses and ports, checking the
 * length before it reads each part. Both packet readers go through one parser, which also hands
 * back the offset of the transport header, so the SYN test can reach the TCP flags without walking
 * the headers again.
 */
#include "platform/flows/netfilter/PacketTuple.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace velmora {

namespace {

/// The tuple and where the transport header starts.
std::optional<PacketTuple> parse(const std::uint8_t* p, std::size_t length, std::size_t& l4) {
    if (!p || length < 1) return std::nullopt;
    PacketTuple t;
    int next = 0;
    int version = p[0] >> 4;
    if (version == 4) {
        if (length < 20) return std::nullopt;
        // The low nibble counts 32-bit words: 5 gives 20 bytes, the smallest valid header, and 6
        // gives 24.
        std::size_t ihl = static_cast<std::size_t>(p[0] & 0x0f) * 4;
        if (ihl < 20 || length < ihl) return std::nullopt;
        // A later fragment carries no ports.
        if ((p[6] & 0x1f) != 0 || p[7] != 0) return std::nullopt;
        t.family = AF_INET;
        next = p[9];
        // Only the first 4 bytes are filled; the other 12 stay zero, so equal addresses compare
        // equal.
        std::memcpy(t.source.data(), p + 12, 4);
        std::memcpy(t.destination.data(), p + 16, 4);
        l4 = ihl;
    } else if (version == 6) {
        if (length < 40) return std::nullopt;
        t.family = AF_INET6;
        next = p[6];
        std::memcpy(t.source.data(), p + 8, 16);
        std::memcpy(t.destination.data(), p + 24, 16);
        l4 = 40;
        // Hop-by-hop, routing, destination options: skip; a fragment header ends the search.
        while (next == 0 || next == 43 || next == 60) {
            if (length < l4 + 8) return std::nullopt;
            next = p[l4];
            // The length byte counts 8-byte units after the first: 0 means 8 bytes, 2 means 24.
            // Each round moves on by at least 8, so the loop can't outlast the packet.
            l4 += (static_cast<std::size_t>(p[l4 + 1]) + 1) * 8;
        }
    } else {
        return std::nullopt;
    }
    if (next != IPPROTO_TCP && next != IPPROTO_UDP) return std::nullopt;
    if (length < l4 + 4) return std::nullopt;
    t.protocol = next;
    t.sourcePort = static_cast<std::uint16_t>(p[l4] << 8 | p[l4 + 1]);
    t.destinationPort = static_cast<std::uint16_t>(p[l4 + 2] << 8 | p[l4 + 3]);
    return t;
}

}  // namespace

std::optional<PacketTuple> readPacketTuple(const std::uint8_t* p, std::size_t length) {
    std::size_t l4 = 0;
    return parse(p, length, l4);
}

bool opensTcpConnection(const std::uint8_t* p, std::size_t length) {
    std::size_t l4 = 0;
    auto t = parse(p, length, l4);
    // The flags are byte 13 of the TCP header, beyond the 4 bytes parse checks for.
    if (!t || t->protocol != IPPROTO_TCP || length < l4 + 14) return false;
    constexpr std::uint8_t kSyn = 0x02, kAck = 0x10;
    // 0x02 passes and a SYN-ACK, 0x12, doesn't; other flags are ignored.
    return (p[l4 + 13] & (kSyn | kAck)) == kSyn;
}

std::string addressText(int family, const std::array<std::uint8_t, 16>& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(family == AF_INET6 ? AF_INET6 : AF_INET, address.data(), text, sizeof text))
        return {};
    return text;
}

}  // namespace velmora
