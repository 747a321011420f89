#pragma once
// Who holds the other end of a connected Unix-domain socket. The kernel names a peer by the
// process that connected, and that name outlives what the process runs and who else has the
// socket since: a process may exec another program, fork, or hand the socket on. These
// helpers find every process that holds the peer's end now.

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// The inode of the peer's end of a connected Unix-domain socket (through sock_diag, in the
// socket's own network namespace); nothing when the kernel does not say.
std::optional<std::uint64_t> peerEndInode(int socketFd);

struct SocketHolder {
    int pid = 0;
    std::uint32_t uid = 0;      // effective user
    bool closeOnExec = true;    // every descriptor the process has for the socket is close-on-exec
};

// Every process whose descriptor table holds the socket, as far as /proc shows them to this
// process (all of them to root). A socket passed in a message and not yet received is held
// by nobody.
std::vector<SocketHolder> socketHolders(std::uint64_t inode);

}  // namespace velmora
