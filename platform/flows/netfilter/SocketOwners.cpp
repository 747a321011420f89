#include "platform/flows/netfilter/SocketOwners.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/identity/AuditToken.hpp"
#include "platform/flows/netfilter/SocketOwnerCache.hpp"

#ifndef SO_NETNS_COOKIE
#define SO_NETNS_COOKIE 71
#endif

namespace velmora {
namespace {

using Address = std::array<std::uint8_t, 16>;

bool isZero(const std::uint8_t* a, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (a[i]) return false;
    return true;
}

/// `diag` (in the socket's family) equals the IPv4 or IPv6 `want`.
bool sameAddress(int diagFamily, const std::uint32_t* diag, int wantFamily, const Address& want) {
    const auto* d = reinterpret_cast<const std::uint8_t*>(diag);
    if (diagFamily == wantFamily)
        return std::memcmp(d, want.data(), wantFamily == AF_INET ? 4 : 16) == 0;
    // An IPv6 socket seeing IPv4 traffic holds the mapped address ::ffff:a.b.c.d.
    static const std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return diagFamily == AF_INET6 && wantFamily == AF_INET && std::memcmp(d, kMapped, 12) == 0 &&
           std::memcmp(d + 12, want.data(), 4) == 0;
}

bool isWildcard(int family, const std::uint32_t* diag) {
    return isZero(reinterpret_cast<const std::uint8_t*>(diag), family == AF_INET ? 4 : 16);
}

struct Candidate {
    int score = 0;
    std::uint64_t inode = 0;
    std::uint32_t uid = 0;
    std::uint64_t cookie = 0;  // the kernel's socket cookie, which the creation hook records
    std::uint64_t socketCookie = 0;  // the same, also for a listening socket
    bool failed = false;             // a request went unanswered: "no match" is not known
};

std::uint64_t cookieOf(const inet_diag_msg* d) {
    return std::uint64_t{d->id.idiag_cookie[1]} << 32 | d->id.idiag_cookie[0];
}

/// Keeps the best match for the wanted connection among the sockets in a sock_diag answer.
void consider(const inet_diag_msg* d, int family, int protocol, int wantFamily,
              const Address& local, std::uint16_t localPort, const Address& remote,
              std::uint16_t remotePort, Candidate& best) {
    if (ntohs(d->id.idiag_sport) != localPort || d->idiag_inode == 0) return;
    if (protocol == IPPROTO_TCP && d->idiag_state == TCP_TIME_WAIT) return;
    bool localExact = sameAddress(family, d->id.idiag_src, wantFamily, local);
    if (!localExact && !isWildcard(family, d->id.idiag_src)) return;
    int score;
    if (d->id.idiag_dport != 0) {
        if (ntohs(d->id.idiag_dport) != remotePort ||
            !sameAddress(family, d->id.idiag_dst, wantFamily, remote))
            return;
        score = 4;  // the connected socket itself
    } else {
        score = localExact ? 2 : 1;  // unconnected or listening
    }
    if (family != wantFamily) score -= 1;  // a dual-stack socket only when no other
    // A listening socket is often made by one process and served by another (socket
    // activation): the creation hook's word is not asked for it, the holders are.
    const bool listening = protocol == IPPROTO_TCP && d->idiag_state == TCP_LISTEN;
    if (score > best.score) {
        const std::uint64_t cookie = cookieOf(d);
        best = {score, d->idiag_inode, d->idiag_uid, listening ? 0 : cookie, cookie};
    }
}

/// Sends one sock_diag request (with `filter` bytes as its bytecode when given) and passes
/// every socket of the answer to `consider`; through `kept` when given.
/// False when no complete answer came (no socket to ask through, a failed exchange).
template <typename Consider>
bool askSockDiag(inet_diag_req_v2 request, bool dump, const void* filter, std::size_t filterSize,
                 Consider consider, SockDiagSocket* kept) {
    const int fd = kept ? kept->acquire() : openSockDiag();
    if (fd < 0) return false;
    const std::uint32_t sequence = kept ? kept->nextSequence() : 1;
    bool answered = false;
    auto failed = [&] {
        if (kept) kept->drop();
    };
    alignas(nlmsghdr) char message[NLMSG_SPACE(sizeof request) + 64] = {};
    auto* header = reinterpret_cast<nlmsghdr*>(message);
    std::memcpy(NLMSG_DATA(header), &request, sizeof request);
    std::size_t length = NLMSG_LENGTH(sizeof request);
    if (filter) {
        auto* attr = reinterpret_cast<nlattr*>(message + NLMSG_ALIGN(length));
        attr->nla_len = static_cast<std::uint16_t>(NLA_HDRLEN + filterSize);
        attr->nla_type = INET_DIAG_REQ_BYTECODE;
        std::memcpy(reinterpret_cast<char*>(attr) + NLA_HDRLEN, filter, filterSize);
        length = NLMSG_ALIGN(length) + NLA_ALIGN(attr->nla_len);
    }
    header->nlmsg_len = static_cast<std::uint32_t>(length);
    header->nlmsg_type = SOCK_DIAG_BY_FAMILY;
    header->nlmsg_flags = NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0);
    header->nlmsg_seq = sequence;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, message, length, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        failed();
    } else {
        alignas(nlmsghdr) char buffer[32768];
        bool done = false;
        while (!done) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                failed();
                break;
            }
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, n);
                 h = NLMSG_NEXT(h, n)) {
                if (h->nlmsg_seq != sequence) continue;  // the late answer of an earlier request
                if (!dump) done = true;                  // a single answer
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    // A single lookup's "no such socket" is an answer; other errors are not.
                    int error = 0;
                    if (h->nlmsg_type == NLMSG_ERROR)
                        error = static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
                    answered = error == 0 || error == -ENOENT;
                    break;
                }
                if (!dump) answered = true;
                if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY)
                    consider(static_cast<const inet_diag_msg*>(NLMSG_DATA(h)));
            }
        }
    }
    if (!kept) close(fd);
    return answered;
}

/// Dumps the sockets of `family`/`protocol` bound to `localPort` and keeps the best match.
void searchFamily(int family, int protocol, int wantFamily, const Address& local,
                  std::uint16_t localPort, const Address& remote, std::uint16_t remotePort,
                  Candidate& best, SockDiagSocket* kept) {
    inet_diag_req_v2 request{};
    request.sdiag_family = static_cast<std::uint8_t>(family);
    request.sdiag_protocol = static_cast<std::uint8_t>(protocol);
    request.idiag_states = ~0u;
    // A filter program that keeps sockets whose local port is `localPort`.
    inet_diag_bc_op filter[2] = {{INET_DIAG_BC_S_EQ, sizeof filter, sizeof filter + 4},
                                 {0, 0, localPort}};
    if (!askSockDiag(
            request, true, filter, sizeof filter,
            [&](const inet_diag_msg* d) {
                consider(d, family, protocol, wantFamily, local, localPort, remote, remotePort,
                         best);
            },
            kept))
        best.failed = true;
}

/// The kernel's own lookup of the TCP socket for this connection (connected, else listening):
/// one hash lookup instead of a walk over every socket on the port.
void findTcpSocket(int family, const Address& local, std::uint16_t localPort, const Address& remote,
                   std::uint16_t remotePort, Candidate& best, SockDiagSocket* kept) {
    inet_diag_req_v2 request{};
    request.sdiag_family = static_cast<std::uint8_t>(family);
    request.sdiag_protocol = IPPROTO_TCP;
    request.idiag_states = ~0u;
    request.id.idiag_sport = htons(localPort);
    request.id.idiag_dport = htons(remotePort);
    std::memcpy(request.id.idiag_src, local.data(), family == AF_INET ? 4 : 16);
    std::memcpy(request.id.idiag_dst, remote.data(), family == AF_INET ? 4 : 16);
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (!askSockDiag(
            request, false, nullptr, 0,
            [&](const inet_diag_msg* d) {
                consider(d, d->idiag_family, IPPROTO_TCP, family, local, localPort, remote,
                         remotePort, best);
            },
            kept))
        best.failed = true;
}

}  // namespace

SockDiagSocket::~SockDiagSocket() { drop(); }

int SockDiagSocket::acquire() {
    if (fd_ < 0) fd_ = openSockDiag();
    return fd_;
}

void SockDiagSocket::drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

SocketOwner findSocketOwner(int family, int protocol, const Address& local, std::uint16_t localPort,
                            const Address& remote, std::uint16_t remotePort) {
    return findSocketOwner(family, protocol, local, localPort, remote, remotePort,
                           SocketOwnerCache::shared());
}

namespace {
Candidate bestSocket(int family, int protocol, const Address& local, std::uint16_t localPort,
                     const Address& remote, std::uint16_t remotePort,
                     SockDiagSocket* kept = nullptr) {
    Candidate best;
    if (protocol == IPPROTO_TCP)
        findTcpSocket(family, local, localPort, remote, remotePort, best, kept);
    if (best.score == 0) {  // the kernel's lookup gives the connected or the listening one
        searchFamily(family, protocol, family, local, localPort, remote, remotePort, best, kept);
        if (family == AF_INET && best.score < 4)
            searchFamily(AF_INET6, protocol, AF_INET, local, localPort, remote, remotePort, best,
                         kept);
    }
    return best;
}

/// The owner of the socket `best`, with its process when one was found.
SocketOwner ownerOf(const Candidate& best, const std::optional<SocketProcess>& process) {
    SocketOwner owner;
    owner.socketFound = true;
    owner.uid = best.uid;
    owner.inode = best.inode;
    owner.cookie = best.socketCookie;
    if (process) {
        owner.pid = process->pid;
        owner.startTime = process->startTime;
        owner.processUid = process->uid;
    }
    return owner;
}

/// No socket matched: none there, or (when a request failed) none known.
SocketOwner unanswered(const Candidate& best) {
    SocketOwner owner;
    owner.lookupFailed = best.failed;
    return owner;
}
}  // namespace

std::uint64_t findSocketInode(int family, int protocol, const Address& local,
                              std::uint16_t localPort, const Address& remote,
                              std::uint16_t remotePort) {
    Candidate best = bestSocket(family, protocol, local, localPort, remote, remotePort);
    return best.score == 0 ? 0 : best.inode;
}

SocketOwner findSocketOwner(int family, int protocol, const Address& local, std::uint16_t localPort,
                            const Address& remote, std::uint16_t remotePort,
                            SocketOwnerCache& cache, SockDiagSocket* socket) {
    Candidate best = bestSocket(family, protocol, local, localPort, remote, remotePort, socket);
    if (best.score == 0) return unanswered(best);
    return ownerOf(best, cache.processFor(best.inode, best.uid, best.cookie));
}

std::optional<SocketOwner> findSocketOwnerQuickly(int family, int protocol, const Address& local,
                                                  std::uint16_t localPort, const Address& remote,
                                                  std::uint16_t remotePort,
                                                  SocketOwnerCache& cache,
                                                  SockDiagSocket* socket) {
    Candidate best = bestSocket(family, protocol, local, localPort, remote, remotePort, socket);
    if (best.score == 0 && best.failed) return std::nullopt;  // the full lookup tries again
    if (best.score == 0) return SocketOwner{};
    auto process = cache.knownProcessFor(best.inode, best.cookie);
    if (!process) return std::nullopt;
    return ownerOf(best, process);
}

std::optional<SocketOwner> findConnectingSocketOwner(std::uint64_t netns, int family,
                                                     const Address& local, std::uint16_t localPort,
                                                     const Address& remote,
                                                     std::uint16_t remotePort, std::uint32_t uid,
                                                     SocketOwnerCache& cache) {
    auto connecting =
        cache.connectingProcessFor(netns, family, local, localPort, remote, remotePort);
    if (!connecting) return std::nullopt;
    SocketOwner owner;
    owner.socketFound = true;
    owner.uid = uid;
    owner.cookie = connecting->cookie;
    owner.pid = connecting->process.pid;
    owner.startTime = connecting->process.startTime;
    owner.processUid = connecting->process.uid;
    return owner;
}

std::uint64_t currentNetnsCookie() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    std::uint64_t cookie = 0;
    socklen_t size = sizeof cookie;
    if (getsockopt(fd, SOL_SOCKET, SO_NETNS_COOKIE, &cookie, &size) != 0) cookie = 0;
    close(fd);
    return cookie;
}

int openSockDiag() {
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return -1;
    struct timeval timeout {
        1, 0
    };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

bool isSameUdpSocket(int family, const Address& local, std::uint16_t localPort,
                     const Address& remote, std::uint16_t remotePort, std::uint64_t cookie,
                     int diagFd) {
    const int fd = diagFd >= 0 ? diagFd : openSockDiag();
    if (fd < 0) return false;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    static std::atomic<std::uint32_t> sequence{1};
    message.header.nlmsg_seq = sequence++;
    inet_diag_req_v2& r = message.request;
    r.sdiag_family = static_cast<std::uint8_t>(family);
    r.sdiag_protocol = IPPROTO_UDP;
    r.idiag_states = ~0u;
    // The kernel's lookup of the socket a datagram from the remote end would reach (for UDP
    // the source fields name the datagram's sender).
    const std::size_t size = family == AF_INET ? 4 : 16;
    std::memcpy(r.id.idiag_src, remote.data(), size);
    r.id.idiag_sport = htons(remotePort);
    std::memcpy(r.id.idiag_dst, local.data(), size);
    r.id.idiag_dport = htons(localPort);
    r.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<std::uint64_t> found;  // none: no socket
    bool answered = false;
    if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) == static_cast<ssize_t>(sizeof message)) {
        alignas(nlmsghdr) char buffer[8192];
        while (!answered) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, n);
                 h = NLMSG_NEXT(h, n)) {
                if (h->nlmsg_seq != message.header.nlmsg_seq) continue;  // a late answer
                answered = true;
                if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY)
                    found = cookieOf(static_cast<const inet_diag_msg*>(NLMSG_DATA(h)));
                break;
            }
        }
    }
    if (diagFd < 0) close(fd);
    if (!answered) return false;  // can't tell: taken as another socket
    return found ? *found == cookie : cookie == 0;
}

int findSocketProcess(std::uint64_t inode, std::optional<std::uint32_t> uid) {
    auto process = SocketOwnerCache::shared().processFor(inode, uid);
    return process ? process->pid : 0;
}

Bytes auditTokenFor(const SocketOwner& owner) {
    if (!owner.socketFound && !owner.lookupFailed) return {};
    // The owner's facts were checked against the running process when it was found; a socket
    // whose process can't be named still gets a token: one that names no process.
    std::string token = owner.pid > 0
                            ? makeAuditToken({owner.pid, owner.startTime, owner.processUid})
                            : makeAuditToken({0, 0, owner.uid});
    return Bytes(token.begin(), token.end());
}

}  // namespace velmora
