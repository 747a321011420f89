#pragma once
// A socket on an ephemeral loopback port, for the upstream tests' small servers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace velmora {

/// A socket bound to an ephemeral loopback port.
struct LoopbackSocket {
    int fd = -1;
    std::uint16_t port = 0;
    explicit LoopbackSocket(int type) {
        fd = ::socket(AF_INET, type, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        if (type == SOCK_STREAM) ::listen(fd, 4);
    }
    ~LoopbackSocket() { ::close(fd); }
};

}  // namespace velmora
