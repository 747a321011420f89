#include "platform/channel/ChannelListener.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/channel/ChannelSocket.hpp"
#include "platform/channel/SocketHolders.hpp"

namespace velmora {

namespace {

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Creates the directory and any missing parents with mode 0755.
bool makeDirectory(const std::string& directory, std::string* error) {
    if (directory.empty()) return true;
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        return fail(error, directory + " exists and is not a directory");
    }
    const auto slash = directory.find_last_of('/');
    if (slash != std::string::npos && slash > 0 &&
        !makeDirectory(directory.substr(0, slash), error)) {
        return false;
    }
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
        return fail(error, "cannot create " + directory + ": " + std::strerror(errno));
    }
    // The umask may have narrowed the mode; clients of every user must reach the socket.
    ::chmod(directory.c_str(), 0755);
    return true;
}

// Removes a socket file that no live listener answers on.
bool clearStaleSocket(const std::string& path, std::string* error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return true;
    if (!S_ISSOCK(info.st_mode)) return fail(error, path + " exists and is not a socket");
    const int probe = connectUnixSocket(path);
    if (probe >= 0) {
        ::close(probe);
        return fail(error, "another extension is already listening on " + path);
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return fail(error, "cannot replace " + path + ": " + std::strerror(errno));
    }
    return true;
}

// An accepted connection until it is handed on: closed with its pidfd when dropped.
struct PendingPeer {
    PendingPeer(int socket, PeerCredentials credentials, std::shared_ptr<void> place)
        : fd(socket), peer(credentials), admission(std::move(place)) {}
    PendingPeer(const PendingPeer&) = delete;
    PendingPeer& operator=(const PendingPeer&) = delete;

    int fd;
    PeerCredentials peer;
    std::shared_ptr<void> admission;

    ~PendingPeer() {
        if (fd >= 0) ::close(fd);
        if (peer.pidfd >= 0) ::close(peer.pidfd);
    }
};

bool stillRunning(int pidfd) {
    pollfd exited{pidfd, POLLIN, 0};
    return ::poll(&exited, 1, 0) == 0;
}

}  // namespace

std::unique_ptr<ChannelListener> ChannelListener::start(ChannelListenerOptions options,
                                                        std::string* error) {
    std::unique_ptr<ChannelListener> listener(new ChannelListener(std::move(options)));
    const std::string& path = listener->options_.path;

    sockaddr_un address{};
    if (!fillUnixAddress(path, address)) {
        fail(error, "socket path too long: " + path);
        return nullptr;
    }
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && !makeDirectory(path.substr(0, slash), error)) return nullptr;
    if (!clearStaleSocket(path, error)) return nullptr;

    listener->loop_ = ChannelLoop::create(listener->options_.workerThreads, error);
    if (!listener->loop_) return nullptr;
    auto& settings = listener->options_;
    listener->quota_ =
        ConnectionQuota::create(settings.connectionsPerUser, settings.connectionsForRoot);
    listener->checks_ =
        std::make_unique<PeerCheckQueue>(settings.checkThreads, settings.checksPerUser);
    if (!settings.limits.partialFrameBudget) {
        settings.limits.partialFrameBudget =
            std::make_shared<SharedByteBudget>(settings.partialFrameBudget);
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail(error, std::string("cannot create the socket: ") + std::strerror(errno));
        return nullptr;
    }
    listener->fd_ = fd;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        fail(error, "cannot bind " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        listener->device_ = info.st_dev;
        listener->inode_ = info.st_ino;
    }
    // Anyone may connect; the peer check decides who is served.
    if (::chmod(path.c_str(), 0666) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        fail(error, "cannot listen on " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    if (!listener->loop_->watch(fd, [raw = listener.get()] { raw->acceptReady(); })) {
        fail(error, "cannot watch " + path);
        return nullptr;
    }
    return listener;
}

ChannelListener::~ChannelListener() {
    if (loop_) loop_->unwatch(fd_);
    // Checks hold the listener; the connections still waiting for one are closed unserved.
    if (checks_) checks_->stop();
    if (loop_) loop_->shutdown();
    if (fd_ >= 0) {
        ::close(fd_);
        // Only our own socket file: a newer listener may have replaced it.
        struct stat info {};
        if (::lstat(options_.path.c_str(), &info) == 0 && info.st_dev == device_ &&
            info.st_ino == inode_) {
            ::unlink(options_.path.c_str());
        }
    }
}

void ChannelListener::acceptReady() {
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // EAGAIN, or out of descriptors until a connection goes
        }
        PeerCredentials peer;
        if (!readPeerCredentials(fd, peer)) {
            ::close(fd);
            continue;
        }
        auto pending = std::make_shared<PendingPeer>(fd, peer, quota_->admit(peer.uid));
        if (!pending->admission) continue;  // the user holds all the connections they may
        // The connection is neither read nor handed on until it has passed.
        checks_->post(peer.uid, [this, pending, loop = loop_] {
            if (!admits(pending->fd, pending->peer)) return;
            PeerCredentials peer = pending->peer;
            if (peer.pidfd >= 0) ::close(peer.pidfd);  // no longer needed: one descriptor less
            peer.pidfd = -1;
            pending->peer.pidfd = -1;
            const int fd = std::exchange(pending->fd, -1);
            loop->adopt(fd, peer, options_.limits, options_.onAccept,
                        std::move(pending->admission));
        });
    }
}

bool ChannelListener::admits(int fd, const PeerCredentials& peer) const {
    const PeerCheck& check = options_.peerCheck;
    // The kernel names the process that connected, and that process may since have started
    // another program: a descriptor survives an exec only when it is not close-on-exec. So
    // the connecting process must pass and still hold its end close-on-exec (the program that
    // passed is the one that connected: a program that passes hands its socket to nobody),
    // and every other process that holds the end must pass as well.
    if (!check || !check(peer.pid, peer.uid, peer.pidfd)) return false;
    const auto inode = peerEndInode(fd);
    if (!inode) return false;
    const auto holders = socketHolders(*inode);
    bool connectorHolds = false;
    for (const SocketHolder& holder : holders) {
        if (!holder.closeOnExec) return false;
        if (holder.pid == peer.pid) connectorHolds = true;
    }
    // The pidfd keeps the pid from naming a successor.
    if (!connectorHolds || (peer.pidfd >= 0 && !stillRunning(peer.pidfd))) return false;
    for (const SocketHolder& holder : holders) {
        if (holder.pid == peer.pid) continue;
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, holder.pid, 0));
        const bool passes = check(holder.pid, holder.uid, pidfd);
        if (pidfd >= 0) ::close(pidfd);
        if (!passes) return false;
    }
    return true;
}

}  // namespace velmora
