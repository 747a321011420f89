// Upstream DNS connections on real sockets. A few epoll threads watch the sockets (each socket
// on one of them) edge-triggered; operations are tried at once from the caller's thread and finished by the
// loop when the socket becomes readable or writable. Completions always run on the executor.

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/upstream/UpstreamConnection.hpp"
#include "platform/upstream/UpstreamDatagramPool.hpp"
#include "platform/upstream/UpstreamLoop.hpp"

namespace velmora {
namespace {

// Moves one way through idle, connecting, ready and closed, with at most one send and one receive
// pending. start hands the loop shared_from_this(), so the object must already be owned by a
// shared_ptr. The mutable members are guarded by mutex_; the helpers that take the lock as an
// argument release it before they post, so an executor that runs jobs at once can call back in
// without deadlocking.
class LinuxUpstreamConnection final : public UpstreamConnection,
                                      public UpstreamLoopClient,
                                      public std::enable_shared_from_this<LinuxUpstreamConnection> {
  public:
    LinuxUpstreamConnection(std::string host, std::uint16_t port, UpstreamTransport transport,
                            Executor executor, std::uint32_t mark)
        : host_(std::move(host)),
          port_(port),
          transport_(transport),
          executor_(std::move(executor)),
          mark_(mark) {}

    ~LinuxUpstreamConnection() override {
        if (fd_ >= 0) ::close(fd_);
    }

    void start(StateHandler onState) override {
        std::unique_lock lock(mutex_);
        // Also covers a connection cancelled before its start: it is closed already, so nothing
        // opens and onState is not called.
        if (phase_ != Phase::idle) return;
        onState_ = std::move(onState);
        auto server = UpstreamServer::parse(host_, port_);
        if (!server) return failLocked(lock);
        socklen_t length = 0;
        sockaddr_storage address = server->toSockaddr(&length);
        int type = transport_ == UpstreamTransport::udp ? SOCK_DGRAM : SOCK_STREAM;
        fd_ = ::socket(address.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return failLocked(lock);
        if (mark_ != 0) {
            // Needs CAP_NET_ADMIN; without it there are no filter rules to pass either.
            (void)setsockopt(fd_, SOL_SOCKET, SO_MARK, &mark_, sizeof mark_);
        }
        phase_ = Phase::connecting;
        int rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), length);
        // A non-blocking TCP connect normally reports EINPROGRESS and is finished by onEvents. Any
        // other error ends the attempt here.
        if (rc != 0 && errno != EINPROGRESS) return failLocked(lock);
        loop_ = &UpstreamLoop::next();
        // An event may arrive as soon as the socket is added; onEvents then waits for mutex_ and
        // sees the phase and key_ that start leaves behind.
        key_ = loop_->add(fd_, shared_from_this());
        if (key_ == 0) return failLocked(lock);
        // The usual path for UDP, where connect only fixes the peer address and returns 0 without
        // any exchange.
        if (rc == 0) becomeReadyLocked(lock);
    }

    void send(Bytes message, SendCompletion done) override {
        std::unique_lock lock(mutex_);
        // A set sendDone_ means an earlier send is still going out. The new one is refused and the
        // earlier one carries on undisturbed.
        if (phase_ != Phase::ready || sendDone_) {
            lock.unlock();
            post([done] { done(std::string("connection is not ready")); });
            return;
        }
        out_ = std::move(message);
        sent_ = 0;
        sendDone_ = std::move(done);
        // The loop is edge-triggered, so a socket that is already writable may give no further
        // event; without this attempt the send could wait forever.
        progressLocked(lock);
    }

    void receive(std::size_t length, ReceiveCompletion done) override {
        std::unique_lock lock(mutex_);
        if (phase_ != Phase::ready || receiveDone_) {
            lock.unlock();
            post([done] { done(std::nullopt, std::string("connection is not ready")); });
            return;
        }
        // Only TCP uses the length; a UDP receive takes one whole datagram whatever its size.
        wanted_ = length;
        in_.clear();
        receiveDone_ = std::move(done);
        progressLocked(lock);
    }

    void cancel() override {
        std::unique_lock lock(mutex_);
        if (phase_ == Phase::closed) return;
        // A connection that was never started closes silently. After a start the handler hears
        // cancelled, while a pending send or receive is dropped without its completion being run.
        bool tell = phase_ != Phase::idle;
        closeLocked();
        auto onState = std::move(onState_);
        lock.unlock();
        if (tell && onState) post([onState] { onState(UpstreamState::cancelled); });
    }

    void onEvents(std::uint32_t events) override {
        std::unique_lock lock(mutex_);
        if (phase_ == Phase::connecting) {
            int error = 0;
            socklen_t size = sizeof error;
            // SO_ERROR holds the outcome of the background connect, and 0 alone doesn't prove
            // success: the connection counts as ready only once EPOLLOUT is reported too.
            getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0 || (events & EPOLLERR)) return failLocked(lock);
            if (events & EPOLLOUT) becomeReadyLocked(lock);
            return;
        }
        if (phase_ == Phase::ready) progressLocked(lock);
    }

  private:
    enum class Phase { idle, connecting, ready, closed };

    void post(std::function<void()> job) { executor_(std::move(job)); }

    void becomeReadyLocked(std::unique_lock<std::mutex>& lock) {
        phase_ = Phase::ready;
        // Copied rather than moved, because a later cancel still needs the handler.
        auto onState = onState_;
        lock.unlock();
        if (onState) post([onState] { onState(UpstreamState::ready); });
    }

    void failLocked(std::unique_lock<std::mutex>& lock) {
        closeLocked();
        auto onState = std::move(onState_);
        auto sendDone = std::move(sendDone_);
        auto receiveDone = std::move(receiveDone_);
        lock.unlock();
        if (onState) post([onState] { onState(UpstreamState::failed); });
        if (sendDone) post([sendDone] { sendDone(std::string("connection failed")); });
        if (receiveDone)
            post([receiveDone] { receiveDone(std::nullopt, std::string("connection failed")); });
    }

    void closeLocked() {
        phase_ = Phase::closed;
        sendDone_ = nullptr;
        receiveDone_ = nullptr;
        if (fd_ >= 0) {
            // The loop must let go before the close: the kernel can give the same descriptor
            // number to another socket at once, and a late removal would hit that one. A key_ of 0
            // means the socket was never added.
            if (key_ != 0) loop_->remove(key_, fd_);
            ::close(fd_);
            fd_ = -1;
        }
    }

    /// Moves the pending send and receive forward as far as the socket allows right now.
    void progressLocked(std::unique_lock<std::mutex>& lock) {
        // Finished completions are gathered under the lock and posted after it is released, the
        // send's before the receive's.
        std::function<void()> finishedSend, finishedReceive;
        if (sendDone_) {
            // With 1000 bytes of which TCP takes 600, sent_ becomes 600 and the next call offers
            // the remaining 400. If that gives EAGAIN, sendDone_ stays set and a later event
            // resumes at 600. An empty message skips the loop and completes without error.
            while (sent_ < out_.size()) {
                // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a
                // SIGPIPE, which by default ends the process.
                ssize_t n = ::send(fd_, out_.data() + sent_, out_.size() - sent_, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (n < 0) {
                    auto done = std::move(sendDone_);
                    std::string error = std::strerror(errno);
                    finishedSend = [done, error] { done(error); };
                    break;
                }
                sent_ += static_cast<std::size_t>(n);
                if (transport_ == UpstreamTransport::udp) sent_ = out_.size();  // one datagram
            }
            if (sendDone_ && sent_ >= out_.size()) {
                auto done = std::move(sendDone_);
                finishedSend = [done] { done(std::nullopt); };
            }
        }
        // Tried whichever event came in, since a spare attempt costs just one EAGAIN.
        if (receiveDone_) finishedReceive = receiveStepLocked();
        lock.unlock();
        if (finishedSend) post(std::move(finishedSend));
        if (finishedReceive) post(std::move(finishedReceive));
    }

    // Returns the completion to post, or null while the socket has too little to give;
    // receiveDone_ then stays set for the next event.
    std::function<void()> receiveStepLocked() {
        if (transport_ == UpstreamTransport::udp) {
            // The UDP length field has 16 bits, so no datagram is cut short by this buffer.
            Bytes datagram(65535);
            for (;;) {
                ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), 0);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return nullptr;
                auto done = std::move(receiveDone_);
                if (n < 0) {
                    std::string error = std::strerror(errno);
                    return [done, error] { done(std::nullopt, error); };
                }
                datagram.resize(static_cast<std::size_t>(n));
                std::optional<Bytes> content;
                // An empty datagram completes with neither content nor error, which tells it apart
                // from a failed read.
                if (n > 0) content = std::move(datagram);
                return [done, content] { done(content, std::nullopt); };
            }
        }
        while (in_.size() < wanted_) {
            std::uint8_t chunk[4096];
            // Never asks for more than is missing, so later bytes stay in the kernel for the next
            // receive. For a wanted_ of 5000, the first read asks for 4096 and, if that is filled,
            // the second for 904.
            std::size_t want = std::min(sizeof chunk, wanted_ - in_.size());
            ssize_t n = ::recv(fd_, chunk, want, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return nullptr;
            // A close before wanted_ bytes have come is an error, and the part already read is not
            // handed over.
            if (n <= 0) {
                auto done = std::move(receiveDone_);
                std::string error =
                    n == 0 ? "connection closed by the server" : std::strerror(errno);
                return [done, error] { done(std::nullopt, error); };
            }
            in_.insert(in_.end(), chunk, chunk + n);
        }
        auto done = std::move(receiveDone_);
        std::optional<Bytes> content;
        // in_ is empty here only when zero bytes were wanted; the socket is then not read and the
        // content is nothing.
        if (!in_.empty()) content = std::move(in_);
        in_.clear();
        return [done, content] { done(content, std::nullopt); };
    }

    const std::string host_;
    const std::uint16_t port_;
    const UpstreamTransport transport_;
    const Executor executor_;
    const std::uint32_t mark_;

    std::mutex mutex_;
    Phase phase_ = Phase::idle;
    int fd_ = -1;
    // Not owned, and used only while key_ is nonzero.
    UpstreamLoop* loop_ = nullptr;
    std::uint64_t key_ = 0;
    StateHandler onState_;
    Bytes out_;
    // How much of out_ the kernel has taken so far; kept across events so that a partial send can
    // resume.
    std::size_t sent_ = 0;
    SendCompletion sendDone_;
    Bytes in_;
    std::size_t wanted_ = 0;
    ReceiveCompletion receiveDone_;
};

// Gives its connections and its datagram pool the same socket mark. A connection comes back idle:
// no socket exists until its start is called.
class LinuxUpstreamConnector final : public UpstreamConnector {
  public:
    explicit LinuxUpstreamConnector(std::uint32_t mark)
        : mark_(mark), pool_(makeLinuxUpstreamDatagramPool(mark)) {}
    std::shared_ptr<UpstreamDatagramPool> datagramPool() override { return pool_; }
    std::shared_ptr<UpstreamConnection> connect(const std::string& host, std::uint16_t port,
                                                UpstreamTransport transport,
                                                Executor executor) override {
        return std::make_shared<LinuxUpstreamConnection>(host, port, transport, std::move(executor),
                                                         mark_);
    }

  private:
    std::uint32_t mark_;
    std::shared_ptr<UpstreamDatagramPool> pool_;  // its sockets open at the first UDP query
};

}  // namespace

// A mark of 0 leaves the sockets unmarked.
std::shared_ptr<UpstreamConnector> makeLinuxUpstreamConnector(std::uint32_t socketMark) {
    return std::make_shared<LinuxUpstreamConnector>(socketMark);
}

}  // namespace velmora
