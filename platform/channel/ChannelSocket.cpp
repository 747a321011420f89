/*
 * Turns a socket path into an address and connects a blocking stream socket to it, closing the
 * descriptor itself when that fails.
 */
#include "platform/channel/ChannelSocket.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

bool fillUnixAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The >= keeps a byte for the terminating NUL: with Linux's 108-byte sun_path, the longest
    // path is 107 characters.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

int connectUnixSocket(const std::string& path) {
    sockaddr_un address{};
    if (!fillUnixAddress(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR) continue;
        // close() may overwrite errno, so connect()'s reason is kept across it.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace velmora
