/*
 * Finds the processes that hold the far end of a Unix-domain connection. peerEndInode() asks the
 * kernel's sock_diag for the inode of the socket paired with ours, and socketHolders() then looks
 * for an inode among the descriptor links under /proc. The two share no state and each sees only
 * its own moment, so descriptors may be opened, passed on or closed between and during the calls.
 * The first reports failure as nullopt, while the second leaves out processes it cannot read.
 */
#include "platform/channel/SocketHolders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <linux/unix_diag.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace velmora {

namespace {

// Given in both cookie words of a request, it tells the kernel to match by inode alone.
constexpr std::uint32_t kNoCookie = ~0u;  // INET_DIAG_NOCOOKIE

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same number twice, perhaps after it had been reused for another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

class Directory {
  public:
    explicit Directory(DIR* dir) : dir_(dir) {}
    ~Directory() {
        if (dir_) ::closedir(dir_);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    DIR* get() const { return dir_; }

  private:
    DIR* dir_;
};

// A small /proc file, read whole.
std::string readSmall(int dirfd, const char* name) {
    Descriptor fd(::openat(dirfd, name, O_RDONLY | O_CLOEXEC));
    std::string text;
    // A file that cannot be opened reads as empty, and a read error below keeps what came before
    // it; callers see a missing field in either case.
    if (fd.get() < 0) return text;
    char buffer[2048];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The number after "Name:" at the start of a line, in the given base.
std::optional<unsigned long> fieldOf(const std::string& text, const char* name, int base) {
    // The newline put before both key and text ties the match to a line start, the first line
    // included, so "flags" cannot match inside a longer field name.
    const std::string key = std::string("\n") + name + ":";
    const std::string framed = "\n" + text;
    const auto at = framed.find(key);
    if (at == std::string::npos) return std::nullopt;
    const char* start = framed.c_str() + at + key.size();
    char* end = nullptr;
    // strtoul reports overflow only through errno, so an older value must be cleared first.
    errno = 0;
    const unsigned long value = std::strtoul(start, &end, base);
    if (end == start || errno != 0) return std::nullopt;
    return value;
}

// Picks the process and descriptor entries out of /proc listings, passing over names such as
// "self", "." and "..".
bool isNumber(const char* name) {
    if (!*name) return false;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    return true;
}

// A sock_diag socket that sees `socketFd`: sock_diag answers only for sockets of its own
// network namespace, and the accepted end of a Unix-domain connection belongs to the
// namespace of the process that connected, which may be another one than this thread's
// (a client started outside the namespace the service runs in).
int diagSocketFor(int socketFd) {
    auto open = [] { return ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG); };
    Descriptor theirs(::ioctl(socketFd, SIOCGSKNS));
    struct stat socketNs {}, ownNs {};
    // Device and inode together identify a namespace. When either side cannot be determined, the
    // query is tried from the current namespace.
    if (theirs.get() < 0 || ::fstat(theirs.get(), &socketNs) != 0 ||
        ::stat("/proc/thread-self/ns/net", &ownNs) != 0 ||
        (socketNs.st_dev == ownNs.st_dev && socketNs.st_ino == ownNs.st_ino))
        return open();
    // A netlink socket stays in the namespace it was made in: make it on a thread of its own
    // that enters the socket's namespace (needs CAP_SYS_ADMIN; without it, nothing is found).
    int made = -1;
    // setns() moves only the calling thread, so this one keeps its namespace. The join makes the
    // captured references and the read of made valid.
    std::thread([&] {
        if (::setns(theirs.get(), CLONE_NEWNET) == 0) made = open();
    }).join();
    return made;
}

}  // namespace

std::optional<std::uint64_t> peerEndInode(int socketFd) {
    struct stat info {};
    if (::fstat(socketFd, &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
    Descriptor diag(diagSocketFor(socketFd));
    if (diag.get() < 0) return std::nullopt;

    struct {
        nlmsghdr header;
        unix_diag_req request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_UNIX;
    message.request.udiag_states = ~0u;
    // The request carries 32 bits of the inode. The comparison with the full st_ino further down
    // turns a number that did not fit into nullopt.
    message.request.udiag_ino = static_cast<std::uint32_t>(info.st_ino);
    message.request.udiag_show = UDIAG_SHOW_PEER;
    message.request.udiag_cookie[0] = kNoCookie;
    message.request.udiag_cookie[1] = kNoCookie;
    // The port id left at zero addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof message)) {
        return std::nullopt;
    }

    alignas(nlmsghdr) char buffer[8192];
    ssize_t length;
    do {
        length = ::recv(diag.get(), buffer, sizeof buffer, 0);
    } while (length < 0 && errno == EINTR);
    if (length <= 0) return std::nullopt;
    auto* reply = reinterpret_cast<nlmsghdr*>(buffer);
    // A refusal arrives as a message of another type, NLMSG_ERROR, and ends here. The length check
    // comes before the cast, so the fixed part is known to be present.
    if (!NLMSG_OK(reply, static_cast<unsigned>(length)) ||
        reply->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        reply->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) {
        return std::nullopt;
    }
    auto* found = static_cast<unix_diag_msg*>(NLMSG_DATA(reply));
    if (found->udiag_ino != info.st_ino) return std::nullopt;
    // Bytes of attributes after the fixed part. With a 16-byte unix_diag_msg, NLMSG_LENGTH gives
    // 32; a 40-byte reply leaves 8, which is one peer attribute: a 4-byte header and a 4-byte
    // inode.
    int left = static_cast<int>(reply->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
    for (auto* attribute = reinterpret_cast<rtattr*>(found + 1); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == UNIX_DIAG_PEER &&
            RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
            std::uint32_t peer;
            std::memcpy(&peer, RTA_DATA(attribute), sizeof peer);
            if (peer != 0) return peer;
        }
    }
    return std::nullopt;
}

// Gives one entry per process, however many of its descriptors refer to the socket. An empty
// result can also mean that /proc or the holder's fd directory could not be read.
std::vector<SocketHolder> socketHolders(std::uint64_t inode) {
    std::vector<SocketHolder> holders;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    Directory proc(::opendir("/proc"));
    if (!proc.get()) return holders;
    while (const dirent* process = ::readdir(proc.get())) {
        if (!isNumber(process->d_name)) continue;
        // The later lookups go through this descriptor and not the path: if the process exits and
        // its number is reused, they fail instead of describing the newcomer.
        Descriptor processDir(
            ::openat(::dirfd(proc.get()), process->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (processDir.get() < 0) continue;  // gone already
        const int fdDirFd = ::openat(processDir.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDirFd < 0) continue;  // gone, or not ours to see
        Directory fds(::fdopendir(fdDirFd));
        // On success the DIR owns fdDirFd and closes it, so it is closed by hand only here.
        if (!fds.get()) {
            ::close(fdDirFd);
            continue;
        }
        std::optional<SocketHolder> holder;
        while (const dirent* entry = ::readdir(fds.get())) {
            if (!isNumber(entry->d_name)) continue;
            char target[64];
            const ssize_t n = ::readlinkat(fdDirFd, entry->d_name, target, sizeof target);
            // readlinkat() adds no NUL, so the length is compared first. For inode 12345 the link
            // must be exactly the 14 bytes "socket:[12345]"; a link cut off at 64 bytes is too
            // long to match.
            if (n != static_cast<ssize_t>(wanted.size()) ||
                std::memcmp(target, wanted.data(), wanted.size()) != 0) {
                continue;
            }
            if (!holder) {
                holder = SocketHolder{};
                holder->pid = std::atoi(process->d_name);
                // "Uid:" lists the real user first, then the effective one.
                const std::string status = "\n" + readSmall(processDir.get(), "status");
                const auto at = status.find("\nUid:");
                // The effective id starts at all ones, so an unreadable status yields 4294967295
                // and not 0, which would be root.
                unsigned long real = 0, effective = ~0ul;
                if (at != std::string::npos) {
                    std::sscanf(status.c_str() + at + 5, "%lu %lu", &real, &effective);
                }
                holder->uid = static_cast<std::uint32_t>(effective);
            }
            const std::string info =
                readSmall(processDir.get(), (std::string("fdinfo/") + entry->d_name).c_str());
            const auto flags = fieldOf(info, "flags", 8);
            // The flags are printed in octal, hence base 8 above. One matching descriptor without
            // O_CLOEXEC, or with unreadable flags, is enough to clear closeOnExec for the whole
            // process.
            if (!flags || (*flags & O_CLOEXEC) == 0) holder->closeOnExec = false;
        }
        if (holder) holders.push_back(*holder);
    }
    return holders;
}

}  // namespace velmora
