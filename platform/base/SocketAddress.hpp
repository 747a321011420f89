#pragma once
// A socket address split into family, address bytes, port and IPv6 zone, and joined back: the
// one conversion every Linux layer that reads or sends datagrams goes through.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace velmora {

struct SocketAddressParts {
    int family = AF_INET;
    std::array<std::uint8_t, 16> address{};  // IPv4 in the first four bytes
    std::uint16_t port = 0;
    std::uint32_t scope = 0;  // an IPv6 zone's interface
};

inline SocketAddressParts splitSocketAddress(const sockaddr_storage& ss) {
    SocketAddressParts p;
    p.family = ss.ss_family;
    if (ss.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
        std::memcpy(p.address.data(), &a.sin6_addr, 16);
        p.port = ntohs(a.sin6_port);
        p.scope = a.sin6_scope_id;
    } else {
        const auto& a = reinterpret_cast<const sockaddr_in&>(ss);
        std::memcpy(p.address.data(), &a.sin_addr, 4);
        p.port = ntohs(a.sin_port);
    }
    return p;
}

inline sockaddr_storage joinSocketAddress(const SocketAddressParts& p, socklen_t* length) {
    sockaddr_storage ss{};
    if (p.family == AF_INET6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(ss);
        a.sin6_family = AF_INET6;
        std::memcpy(&a.sin6_addr, p.address.data(), 16);
        a.sin6_port = htons(p.port);
        a.sin6_scope_id = p.scope;
        *length = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(ss);
        a.sin_family = AF_INET;
        std::memcpy(&a.sin_addr, p.address.data(), 4);
        a.sin_port = htons(p.port);
        *length = sizeof a;
    }
    return ss;
}

}  // namespace velmora
