#include "platform/channel/ChannelListener.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/channel/ChannelSocket.hpp"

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
    if (loop_) {
        loop_->unwatch(fd_);
        loop_->shutdown();
    }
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
        // The check may read the peer's executable: it runs on a worker, and the connection is
        // neither read nor handed on until it has passed.
        loop_->workers()->post([this, fd, peer, loop = loop_] {
            const bool accepted =
                options_.peerCheck && options_.peerCheck(peer.pid, peer.uid, peer.pidfd);
            if (!accepted) {
                ::close(fd);
                if (peer.pidfd >= 0) ::close(peer.pidfd);
                return;
            }
            loop->adopt(fd, peer, options_.limits, options_.onAccept);
        });
    }
}

}  // namespace velmora
