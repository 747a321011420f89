#pragma once
// Small helpers for the channel's Unix-domain sockets.

#include <sys/un.h>

#include <string>

namespace velmora {

// False when the path does not fit a socket address.
bool fillUnixAddress(const std::string& path, sockaddr_un& address);

// A connected, blocking stream socket, or -1 with errno set.
int connectUnixSocket(const std::string& path);

}  // namespace velmora
