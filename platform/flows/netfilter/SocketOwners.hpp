#pragma once
// The local socket behind a connection and the process that owns it: sock_diag finds the
// socket (its inode and user), a cache of socket inode -> process, kept fresh from /proc,
// finds the process holding that inode.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/flows/FilterFlow.hpp"
#include "platform/flows/netfilter/SocketProcess.hpp"

namespace velmora {

class SocketOwnerCache;

struct SocketOwner {
    bool socketFound = false;  // a local socket carries this traffic
    int pid = 0;               // 0 when no process holding the socket could be found
    std::uint64_t startTime = 0;
    std::uint32_t uid = 0;         // the socket's user
    std::uint32_t processUid = 0;  // the process's effective user, when pid > 0
    std::uint64_t inode = 0;       // the socket's inode, when found through sock_diag
    /// The socket's cookie, when socketFound: the kernel never gives two sockets the same one
    /// while it runs, so a new socket on a reused port never passes for the old one.
    std::uint64_t cookie = 0;
    /// The kernel could not be asked (no descriptor to spare, say): whether a local socket
    /// carries the traffic is unknown, so it is taken as one whose process is unknown.
    bool lookupFailed = false;
};

/// A sock_diag socket kept open between lookups, for a thread that makes many: it saves making
/// and closing one each time. It answers for the network namespace it was opened in (on first
/// use), so it belongs to one thread that stays in one namespace.
class SockDiagSocket {
  public:
    SockDiagSocket() = default;
    ~SockDiagSocket();
    SockDiagSocket(const SockDiagSocket&) = delete;
    SockDiagSocket& operator=(const SockDiagSocket&) = delete;

    /// The socket, opened when there is none; -1 when it can't be.
    int acquire();
    /// A number for the next request, so that its answer is told from a late one.
    std::uint32_t nextSequence() { return ++sequence_; }
    /// Closes the socket after a failed exchange (what is still queued on it is unknown).
    void drop();

  private:
    int fd_ = -1;
    std::uint32_t sequence_ = 0;
};

/// Looks up the socket bound to `localPort` (and to `local`, or any address) that is connected
/// to `remote`:`remotePort`, or unconnected or listening when no connected one matches. IPv4
/// traffic also finds dual-stack IPv6 sockets. Runs in the caller's network namespace; the
/// process comes from `cache` (the process-wide one unless given). The lookups go through
/// `socket` when given, else through a socket of their own.
SocketOwner findSocketOwner(int family, int protocol, const std::array<std::uint8_t, 16>& local,
                            std::uint16_t localPort, const std::array<std::uint8_t, 16>& remote,
                            std::uint16_t remotePort);
SocketOwner findSocketOwner(int family, int protocol, const std::array<std::uint8_t, 16>& local,
                            std::uint16_t localPort, const std::array<std::uint8_t, 16>& remote,
                            std::uint16_t remotePort, SocketOwnerCache& cache,
                            SockDiagSocket* socket = nullptr);

/// findSocketOwner's answer when it needs no walk of /proc: no socket matches, or the socket's
/// process is cached or named by the socket creation hook. None when only a walk could tell,
/// or when sock_diag could not be asked.
std::optional<SocketOwner> findSocketOwnerQuickly(
    int family, int protocol, const std::array<std::uint8_t, 16>& local, std::uint16_t localPort,
    const std::array<std::uint8_t, 16>& remote, std::uint16_t remotePort, SocketOwnerCache& cache,
    SockDiagSocket* socket = nullptr);

/// The owner of the TCP socket connecting from `local` to `remote` in the network namespace with
/// cookie `netns`, from the socket creation hook's record of its connect (no sock_diag, no walk
/// of /proc); `uid` is the socket's user, as the packet's queue told it. None when the hook
/// has no record of it or can't prove its process: findSocketOwner then tells. The inode is
/// left unknown (0).
std::optional<SocketOwner> findConnectingSocketOwner(std::uint64_t netns, int family,
                                                     const std::array<std::uint8_t, 16>& local,
                                                     std::uint16_t localPort,
                                                     const std::array<std::uint8_t, 16>& remote,
                                                     std::uint16_t remotePort, std::uint32_t uid,
                                                     SocketOwnerCache& cache);

/// The cookie of the caller's network namespace (0 when the kernel can't tell), as the socket
/// creation hook records connects under it.
std::uint64_t currentNetnsCookie();

/// The inode of the socket findSocketOwner would pick, without looking for its process; 0 when
/// no socket matches. Cheap enough to check that a known socket is still the one in use.
std::uint64_t findSocketInode(int family, int protocol, const std::array<std::uint8_t, 16>& local,
                              std::uint16_t localPort, const std::array<std::uint8_t, 16>& remote,
                              std::uint16_t remotePort);

/// A sock_diag netlink socket of the caller's network namespace, for repeated checks with
/// isSameUdpSocket; -1 when none can be had.
int openSockDiag();

/// True when the UDP socket that the kernel would hand a datagram from `remote`:`remotePort`
/// to `local`:`localPort` is the one with `cookie` (with `cookie` 0: when there is none). One
/// lookup in the kernel's socket table, on `diagFd` (openSockDiag) or, with -1, a new socket.
bool isSameUdpSocket(int family, const std::array<std::uint8_t, 16>& local,
                     std::uint16_t localPort, const std::array<std::uint8_t, 16>& remote,
                     std::uint16_t remotePort, std::uint64_t cookie, int diagFd = -1);

/// The process holding the socket with this inode; 0 when none. Processes of `uid` are looked
/// at first.
int findSocketProcess(std::uint64_t inode, std::optional<std::uint32_t> uid);

/// The flow's audit token (the code identity's format): empty with no local socket; a token
/// that names no process (pid 0, the socket's user) when the socket's process is unknown or
/// the lookup failed.
Bytes auditTokenFor(const SocketOwner& owner);

}  // namespace velmora
