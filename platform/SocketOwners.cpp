/*
 * Works out which process holds the local end of a connection and turns the answer into an audit
 * token. findSocketOwner asks the kernel over netlink for the sockets on a local port, scores them
 * by how closely they match, and keeps one inode and user id. That inode is then looked for among
 * the descriptor links under /proc to get a process id, whose start time is read last.
 * auditTokenFor takes the result and copes with a socket whose process stayed unknown. Nothing is
 * cached, so a result describes only the moment of the lookup.
 */
#include "platform/SocketOwners.hpp"

#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/AuditToken.hpp"
#include "platform/LinuxCodeIdentity.hpp"

namespace velmora::platform {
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

// A score of 0 means nothing has matched yet, since only a higher score replaces the current
// candidate.
struct Candidate {
    int score = 0;
    std::uint64_t inode = 0;
    std::uint32_t uid = 0;
};

/// Dumps the sockets of `family`/`protocol` bound to `localPort` and keeps the best match.
void searchFamily(int family, int protocol, int wantFamily, const Address& local,
                  std::uint16_t localPort, const Address& remote, std::uint16_t remotePort,
                  Candidate& best) {
    int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return;
    struct timeval timeout {
        1, 0
    };
    // Without a limit recv could block for good. After a second of silence it fails, and the
    // search ends with what it has found so far.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    // The request with a filter program that keeps sockets whose local port is `localPort`.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
        nlattr filterAttr;
        inet_diag_bc_op filter[2];
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = static_cast<std::uint8_t>(family);
    message.request.sdiag_protocol = static_cast<std::uint8_t>(protocol);
    // All state bits are set so that listening and unconnected sockets are reported as well as
    // established ones.
    message.request.idiag_states = ~0u;
    message.filterAttr.nla_len = sizeof(nlattr) + sizeof message.filter;
    message.filterAttr.nla_type = INET_DIAG_REQ_BYTECODE;
    // Jumps are in bytes and the program is two 4-byte ops long. On a match the jump of 8 lands
    // exactly at the end, which accepts the socket; otherwise the jump of 12 goes past the end,
    // which rejects it.
    message.filter[0] = {INET_DIAG_BC_S_EQ, sizeof message.filter, sizeof message.filter + 4};
    // This slot is the operand of the comparison above, not an instruction. Its last field carries
    // the port in host byte order, whereas the replies hold ports in network order.
    message.filter[1] = {0, 0, localPort};
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0) {
        close(fd);
        return;
    }
    std::vector<char> buffer(32768);
    bool done = false;
    while (!done) {
        ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        // One datagram may carry several messages. NLMSG_NEXT also subtracts the bytes it skips
        // from n, which NLMSG_OK then checks.
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, n);
             h = NLMSG_NEXT(h, n)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
            const auto* d = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            // Without an inode number there is no descriptor link to look for under /proc, so such
            // a socket could not lead to a process.
            if (ntohs(d->id.idiag_sport) != localPort || d->idiag_inode == 0) continue;
            if (protocol == IPPROTO_TCP && d->idiag_state == TCP_TIME_WAIT) continue;
            bool localExact = sameAddress(family, d->id.idiag_src, wantFamily, local);
            if (!localExact && !isWildcard(family, d->id.idiag_src)) continue;
            int score;
            // A non-zero remote port marks a connected socket, which must match the remote end
            // too, or it belongs to another conversation.
            if (d->id.idiag_dport != 0) {
                if (ntohs(d->id.idiag_dport) != remotePort ||
                    !sameAddress(family, d->id.idiag_dst, wantFamily, remote))
                    continue;
                score = 4;  // the connected socket itself
            } else {
                score = localExact ? 2 : 1;  // unconnected or listening
            }
            if (family != wantFamily) score -= 1;  // a dual-stack socket only when no other
            // The strict comparison keeps the first of equals, and best carries over between
            // searches. For IPv4 traffic a connected AF_INET socket scores 4 and a connected
            // AF_INET6 one 3.
            if (score > best.score) best = {score, d->idiag_inode, d->idiag_uid};
        }
    }
    close(fd);
}

// Looks for a descriptor whose link reads exactly `wanted`, such as socket:[12345]. A directory
// that cannot be opened, because the process ended or permission is lacking, counts as not owning
// it.
bool ownsInode(const std::string& pidDir, const std::string& wanted) {
    std::string fdDir = pidDir + "/fd";
    DIR* dir = opendir(fdDir.c_str());
    if (!dir) return false;
    bool found = false;
    char target[64];
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string link = fdDir + "/" + entry->d_name;
        // readlink neither terminates the text nor reports truncation, so length and bytes are
        // both compared. A link cut at 63 bytes cannot equal a wanted text, which has at most 29.
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        if (static_cast<std::size_t>(n) == wanted.size() &&
            std::memcmp(target, wanted.data(), n) == 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

SocketOwner findSocketOwner(int family, int protocol, const Address& local, std::uint16_t localPort,
                            const Address& remote, std::uint16_t remotePort) {
    Candidate best;
    searchFamily(family, protocol, family, local, localPort, remote, remotePort, best);
    // A score of 4 cannot be beaten, so the IPv6 sockets are searched only when no connected IPv4
    // socket was found.
    if (family == AF_INET && best.score < 4)
        searchFamily(AF_INET6, protocol, AF_INET, local, localPort, remote, remotePort, best);
    SocketOwner owner;
    if (best.score == 0) return owner;
    owner.socketFound = true;
    owner.uid = best.uid;
    owner.pid = findSocketProcess(best.inode, best.uid);
    if (owner.pid > 0) {
        // The start time tells this process from a later one that reuses its id.
        if (auto start = processStartTime(owner.pid)) {
            owner.startTime = *start;
        } else {
            owner.pid = 0;  // it ended meanwhile
        }
    }
    return owner;
}

int findSocketProcess(std::uint64_t inode, std::optional<std::uint32_t> uid) {
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    // Two passes: processes of the socket's user first, then all others.
    for (int pass = 0; pass < (uid ? 2 : 1); ++pass) {
        DIR* proc = opendir("/proc");
        if (!proc) return 0;
        int found = 0;
        while (dirent* entry = readdir(proc)) {
            // Process directories begin with a digit from 1 to 9; this skips entries such as self
            // and net.
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
            std::string pidDir = std::string("/proc/") + entry->d_name;
            if (uid) {
                struct stat st {};
                if (stat(pidDir.c_str(), &st) != 0) continue;
                // Pass 0 lets through directories owned by the socket's user and pass 1 the rest.
                // The likely processes are thus tried first, and a socket handed to another user's
                // process can still be found.
                if ((st.st_uid == *uid) != (pass == 0)) continue;
            }
            if (ownsInode(pidDir, wanted)) {
                found = std::atoi(entry->d_name);
                break;
            }
        }
        closedir(proc);
        if (found) return found;
    }
    return 0;
}

std::optional<std::uint64_t> processStartTime(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // The command name may hold spaces and parentheses: fields resume after the last ')'.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // The first field after the name is the state, field 3, and field 22 is the start time in
    // clock ticks since boot. In `7 (a) b) S 1` the last ')' follows b, so S gets index 3.
    for (int index = 3; fields >> field; ++index) {
        if (index == 22) {
            try {
                return std::stoull(field);
            } catch (...) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

Bytes auditTokenFor(const SocketOwner& owner) {
    if (!owner.socketFound) return {};
    std::optional<std::string> token;
    if (owner.pid > 0) token = auditTokenForPid(owner.pid);
    // A socket whose process can't be named still gets a token: one that names no process.
    if (!token) token = makeAuditToken({0, 0, owner.uid});
    return Bytes(token->begin(), token->end());
}

}  // namespace velmora::platform
