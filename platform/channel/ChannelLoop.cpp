/*
 * Serves many connections from one epoll thread and hands their messages to worker threads.
 * adopt() registers a socket, run() waits for events, and readFrom() decodes frames and posts each
 * message to the connection's serial queue, where deliver() calls the handler. Senders write
 * straight to the socket, and the loop takes over only when it is full. Closing has two steps:
 * failLocked() stops traffic from any thread, then closeNow() releases the descriptor and queues
 * onClosed behind the messages. Locks nest as connection, link, loop, so code holding the loop's
 * mutex_ must not take a connection's.
 */
#include "platform/channel/ChannelLoop.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/channel/ChannelWorkers.hpp"

namespace velmora {

namespace {

// handle() tests for this token first, so no connection or watched descriptor may be given it.
constexpr std::uint64_t kWakeToken = 0;
// Linux's value; older C libraries do not name it.
constexpr int kSoPeerPidfd = 77;
constexpr std::size_t kReadChunk = 64 * 1024;
// Bounds one pass to 16 reads of 64 KiB, 1 MiB in all, so a busy peer cannot keep the others
// waiting. Epoll is level-triggered here, so what is left raises another event.
constexpr int kReadsPerTurn = 16;

}  // namespace

// Fails only when the credentials cannot be read; a kernel without the pidfd option leaves pidfd
// at -1. A pidfd that is returned is a new descriptor the caller must close.
bool readPeerCredentials(int fd, PeerCredentials& out) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    out.pid = cred.pid;
    out.uid = cred.uid;
    out.gid = cred.gid;
    int pidfd = -1;
    length = sizeof pidfd;
    out.pidfd = (::getsockopt(fd, SOL_SOCKET, kSoPeerPidfd, &pidfd, &length) == 0) ? pidfd : -1;
    return true;
}

// ---- connection ----

ChannelConnection::ChannelConnection(std::uint64_t id, int fd, PeerCredentials peer,
                                     ChannelLimits limits, std::shared_ptr<ChannelLoopLink> loop,
                                     int epollFd, std::shared_ptr<ChannelSerialQueue> queue)
    : id_(id),
      peer_(peer),
      limits_(limits),
      loop_(std::move(loop)),
      epollFd_(epollFd),
      queue_(std::move(queue)),
      decoder_(limits.maxFrameLength),
      fd_(fd) {}

// closeNow() sets fd_ to -1, so the socket is closed here only if that never ran. The peer's pidfd
// stays open for the object's whole life.
ChannelConnection::~ChannelConnection() {
    if (fd_ >= 0) ::close(fd_);
    if (peer_.pidfd >= 0) ::close(peer_.pidfd);
}

bool ChannelConnection::send(const ChannelMessage& message) {
    std::string frame;
    try {
        frame = encodeFrame(message);
    } catch (const std::exception&) {
        // A message that cannot be encoded leaves the connection open and its queue untouched.
        return false;
    }
    return sendFrame(std::move(frame));
}

bool ChannelConnection::send(ChannelMessage&& message) {
    std::string head;
    try {
        head = encodeFrameHead(message);
    } catch (const std::exception&) {
        return false;
    }
    return sendParts(std::move(head), std::move(message.body));
}

bool ChannelConnection::sendFrame(std::string frame) { return sendParts(std::move(frame), {}); }

bool ChannelConnection::sendParts(std::string head, std::string body) {
    std::lock_guard lock(mutex_);
    if (state_ != State::open) return false;
    const std::size_t size = head.size() + body.size();
    // The limit counts only when something is already waiting. At 16 MiB, a 7 MiB frame on top of
    // 10 MiB closes the connection, while a 60 MiB frame into an empty queue is taken.
    if (queuedBytes_ > 0 && queuedBytes_ + size > limits_.writeQueueLimit) {
        // The peer has stopped reading: drop it rather than buffer without end.
        failLocked();
        return false;
    }
    queuedBytes_ += size;
    // Both parts go in under one lock, so no other thread's frame can come between them. An empty
    // entry would make send() return 0, which flushLocked() treats as a failure.
    if (!head.empty()) writeQueue_.push_back(std::move(head));
    if (!body.empty()) writeQueue_.push_back(std::move(body));
    // When wantWrite_ is set the socket was full, and the loop flushes once it has room.
    if (!wantWrite_) flushLocked();
    return state_ == State::open;
}

// Writes until the queue is empty or the socket is full. After a partial write frontOffset_ marks
// the place: 60 of 100 bytes sent means the next call sends the remaining 40.
void ChannelConnection::flushLocked() {
    while (!writeQueue_.empty() && state_ == State::open) {
        const std::string& front = writeQueue_.front();
        const ssize_t n = ::send(fd_, front.data() + frontOffset_, front.size() - frontOffset_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            frontOffset_ += static_cast<std::size_t>(n);
            queuedBytes_ -= static_cast<std::size_t>(n);
            if (frontOffset_ == front.size()) {
                writeQueue_.pop_front();
                frontOffset_ = 0;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wantWrite_) {
                // Before registration the update does nothing; adopt() reads this flag when it
                // adds the socket to epoll.
                wantWrite_ = true;
                updateInterestLocked();
            }
            return;
        }
        failLocked();
        return;
    }
    if (wantWrite_) {
        // Interest in writing must end with the queue, or a socket with free room would wake the
        // loop without pause.
        wantWrite_ = false;
        updateInterestLocked();
    }
}

void ChannelConnection::updateInterestLocked() {
    if (!registered_ || state_ == State::closed) return;
    epoll_event event{};
    // EPOLL_CTL_MOD replaces the whole mask, so both flags are combined each time. Even an empty
    // mask still reports hang-ups and errors, which is how a paused connection learns that its
    // peer left.
    event.events = (readPaused_ ? 0u : static_cast<std::uint32_t>(EPOLLIN)) |
                   (wantWrite_ ? static_cast<std::uint32_t>(EPOLLOUT) : 0u);
    event.data.u64 = id_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd_, &event);
}

void ChannelConnection::failLocked() {
    // Only the first failure acts, so closeNow() is posted once however many threads fail or close
    // together. The descriptor stays open because the loop thread may be reading it without the
    // lock, and a closed number could be reused under it.
    if (state_ != State::open) return;
    state_ = State::closing;
    // Stops traffic at once; the loop thread releases the descriptor.
    ::shutdown(fd_, SHUT_RDWR);
    writeQueue_.clear();
    queuedBytes_ = 0;
    frontOffset_ = 0;
    // Held across the post, because the loop's destructor takes the same mutex to clear the
    // pointer.
    std::lock_guard link(loop_->mutex);
    if (ChannelLoop* loop = loop_->loop) {
        // Loop jobs run only on the loop thread, which the loop joins before it is destroyed.
        loop->postToLoop([loop, self = shared_from_this()] { loop->closeNow(self); });
    }
}

void ChannelConnection::close() {
    std::lock_guard lock(mutex_);
    // Frames still waiting to be written are discarded, not flushed.
    failLocked();
}

bool ChannelConnection::isOpen() const {
    std::lock_guard lock(mutex_);
    return state_ == State::open;
}

void ChannelConnection::post(std::function<void()> job) {
    queue_->post(std::move(job));
}

void ChannelConnection::deliver(ChannelMessage message, std::size_t size) {
    if (handlers_.onMessage) handlers_.onMessage(std::move(message));
    std::lock_guard lock(mutex_);
    // Subtracted only after the handler returns, so a message counts while it is being handled.
    // Reading resumes at half the limit (paused above 8 MiB, resumed at 4 MiB) to keep it from
    // switching with every message.
    backlogBytes_ -= size;
    if (readPaused_ && backlogBytes_ <= limits_.readBacklogLimit / 2) {
        readPaused_ = false;
        updateInterestLocked();
    }
}

bool ChannelConnection::holdPartialFrame(std::size_t bytes) {
    const auto& budget = limits_.partialFrameBudget;
    // Only the difference moves: going from 100 held bytes to 250 takes 150, and then to 40 gives
    // back 210. On refusal partialHeld_ is unchanged, so closeNow() returns exactly what was
    // taken.
    if (budget && bytes > partialHeld_ && !budget->take(bytes - partialHeld_)) return false;
    if (budget && bytes < partialHeld_) budget->give(partialHeld_ - bytes);
    partialHeld_ = bytes;
    return true;
}

// ---- loop ----

std::shared_ptr<ChannelLoop> ChannelLoop::create(std::size_t workerThreads, std::string* error) {
    std::shared_ptr<ChannelLoop> loop(new ChannelLoop());
    loop->epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    loop->wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (loop->epollFd_ < 0 || loop->wakeFd_ < 0) {
        if (error) *error = std::string("cannot create the event loop: ") + std::strerror(errno);
        return nullptr;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeToken;
    ::epoll_ctl(loop->epollFd_, EPOLL_CTL_ADD, loop->wakeFd_, &event);
    loop->workers_ = ChannelWorkers::create(workerThreads);
    loop->link_->loop = loop.get();
    // Started last, since run() uses the descriptors set up above. The thread holds a raw pointer,
    // so shutdown() must join it before the loop is destroyed.
    loop->thread_ = std::thread([raw = loop.get()] { raw->run(); });
    return loop;
}

ChannelLoop::~ChannelLoop() {
    shutdown();
    {
        std::lock_guard lock(link_->mutex);
        // Connections may outlive the loop; from here on their failLocked() finds no loop and
        // posts nothing.
        link_->loop = nullptr;
    }
    if (epollFd_ >= 0) ::close(epollFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Joins the loop thread, so it must not be called from a loop job or a watch callback. A second
// call returns at once.
void ChannelLoop::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) return;
        shutDown_ = true;
    }
    stopping_ = true;
    const std::uint64_t one = 1;
    // epoll_wait has no timeout, so without this write the thread might not notice stopping_.
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();

    std::unordered_map<std::uint64_t, std::shared_ptr<ChannelConnection>> connections;
    {
        std::lock_guard lock(mutex_);
        // Taken out of the member first, because closeNow() locks mutex_ and erases from
        // connections_ itself.
        connections.swap(connections_);
        watched_.clear();
        loopJobs_.clear();
    }
    for (auto& [token, connection] : connections) closeNow(connection);
    // Stopped last, since closeNow() has just posted the onClosed jobs.
    workers_->stop();
}

void ChannelLoop::postToLoop(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        // Dropped jobs lose no close: shutdown() closes the registered connections itself.
        if (shutDown_) return;
        loopJobs_.push_back(std::move(job));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

bool ChannelLoop::watch(int fd, std::function<void()> onReadable) {
    std::lock_guard lock(mutex_);
    if (shutDown_) return false;
    const std::uint64_t token = nextToken_++;
    watched_[token] = {fd, std::move(onReadable)};
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = token;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
        watched_.erase(token);
        return false;
    }
    return true;
}

// handle() runs a copy of the callback without the lock, so one already picked up may still run
// after this returns. Only joining the loop thread rules that out.
void ChannelLoop::unwatch(int fd) {
    std::lock_guard lock(mutex_);
    for (auto it = watched_.begin(); it != watched_.end(); ++it) {
        if (it->second.first == fd) {
            ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
            watched_.erase(it);
            return;
        }
    }
}

std::shared_ptr<ChannelConnection> ChannelLoop::adopt(int fd, const PeerCredentials& peer,
                                                      const ChannelLimits& limits,
                                                      const MakeHandlers& makeHandlers,
                                                      std::shared_ptr<void> admission) {
    // Owns fd and the pidfd from here on, on every path, including the refusal after shutdown.
    std::uint64_t token;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) {
            ::close(fd);
            if (peer.pidfd >= 0) ::close(peer.pidfd);
            return nullptr;
        }
        token = nextToken_++;
    }
    auto queue = std::make_shared<ChannelSerialQueue>(workers_);
    std::shared_ptr<ChannelConnection> connection(
        new ChannelConnection(token, fd, peer, limits, link_, epollFd_, queue));
    connection->admission_ = std::move(admission);
    // The handlers exist before the first byte is read.
    connection->handlers_ = makeHandlers ? makeHandlers(connection) : ConnectionHandlers{};

    bool inserted = false;
    {
        std::lock_guard lock(mutex_);
        if (!shutDown_) {
            // Entered before the socket joins epoll, so that the first event finds its connection.
            // shutDown_ is tested again because makeHandlers ran without the lock.
            connections_[token] = connection;
            inserted = true;
        }
    }
    bool closedAlready;
    {
        // closeNow() reads handlersSet_ and sets the closed state under this same lock, so exactly
        // one side posts onClosed: closeNow() if it comes later, this function if it came first.
        std::lock_guard connectionLock(connection->mutex_);
        connection->handlersSet_ = true;
        closedAlready = connection->state_ == ChannelConnection::State::closed;
        if (inserted && connection->state_ == ChannelConnection::State::open) {
            epoll_event event{};
            event.events =
                EPOLLIN | (connection->wantWrite_ ? static_cast<std::uint32_t>(EPOLLOUT) : 0u);
            event.data.u64 = token;
            ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event);
            connection->registered_ = true;
            return connection;
        }
    }
    if (closedAlready) {
        // Closed while the handlers were made (a failed send): closeNow ran without them.
        {
            std::lock_guard lock(mutex_);
            // closeNow() may have erased the id before it was inserted above.
            connections_.erase(token);
        }
        postClosed(connection);
    } else if (!inserted) {
        closeNow(connection);
        return nullptr;
    }
    // Otherwise a close is on its way to the loop thread, which finishes it.
    return connection;
}

void ChannelLoop::run() {
    epoll_event events[64];
    while (!stopping_) {
        const int n = ::epoll_wait(epollFd_, events, 64, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < n && !stopping_; ++i) handle(events[i].data.u64, events[i].events);
    }
}

void ChannelLoop::handle(std::uint64_t token, std::uint32_t events) {
    if (token == kWakeToken) {
        std::uint64_t count;
        // Resets the counter, which would otherwise wake the loop again at once. It must come
        // before the swap: a job added after the swap then leaves its own wake-up behind.
        [[maybe_unused]] auto got = ::read(wakeFd_, &count, sizeof count);
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard lock(mutex_);
            jobs.swap(loopJobs_);
        }
        for (auto& job : jobs) job();
        return;
    }

    // Events carry tokens, not pointers, so one for a connection closed earlier in the same batch
    // simply finds nothing. The copies let the work run without mutex_, which closeNow() needs.
    std::shared_ptr<ChannelConnection> connection;
    std::function<void()> onReadable;
    {
        std::lock_guard lock(mutex_);
        if (auto it = connections_.find(token); it != connections_.end()) {
            connection = it->second;
        } else if (auto w = watched_.find(token); w != watched_.end()) {
            onReadable = w->second.second;
        }
    }
    if (onReadable) {
        onReadable();
        return;
    }
    if (!connection) return;

    const bool hangUp = (events & (EPOLLHUP | EPOLLERR)) != 0;
    if ((events & EPOLLIN) || hangUp) readFrom(connection, hangUp);
    if (events & EPOLLOUT) {
        std::lock_guard lock(connection->mutex_);
        // Does nothing if readFrom() has just closed the connection, as its queue is then empty.
        connection->flushLocked();
    }
}

void ChannelLoop::readFrom(const std::shared_ptr<ChannelConnection>& connection, bool hangUp) {
    int fd;
    {
        std::lock_guard lock(connection->mutex_);
        if (connection->state_ == ChannelConnection::State::closed) return;
        // A paused connection is read only once its peer has hung up: what is left is bounded by
        // the socket buffer, and the messages the peer sent before leaving still count.
        if (connection->readPaused_ && !hangUp) return;
        // Usable without the lock because a registered socket is closed only on this thread, or
        // after it has been joined.
        fd = connection->fd_;
    }

    char chunk[kReadChunk];
    bool ended = false;
    for (int turn = 0; turn < kReadsPerTurn || hangUp; ++turn) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            connection->decoder_.append(std::string_view(chunk, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // End of stream and read errors both land here; complete frames already received are still
        // decoded and delivered below.
        ended = true;
        break;
    }

    for (;;) {
        ChannelMessage message;
        const auto status = connection->decoder_.next(message);
        if (status == FrameDecoder::Status::needMore) break;
        if (status == FrameDecoder::Status::violation) {
            ended = true;
            break;
        }
        // The flat 64 makes empty messages count too: 131,073 of them pass an 8 MiB limit.
        const std::size_t size = message.body.size() + 64;
        {
            std::lock_guard lock(connection->mutex_);
            // Added before the post, because a worker may run deliver() at once and its
            // subtraction would wrap below zero.
            connection->backlogBytes_ += size;
        }
        connection->queue_->post([connection, size, m = std::move(message)]() mutable {
            connection->deliver(std::move(m), size);
        });
    }

    // Checked once the complete frames are out: what is left is one incomplete frame.
    if (ended || !connection->holdPartialFrame(connection->decoder_.buffered())) {
        closeNow(connection);
        return;
    }
    std::lock_guard lock(connection->mutex_);
    if (!connection->readPaused_ &&
        connection->backlogBytes_ > connection->limits_.readBacklogLimit) {
        // Set only while the backlog exceeds the limit, so some deliver() is still to come that
        // will resume reading.
        connection->readPaused_ = true;
        connection->updateInterestLocked();
    }
}

// A repeated call returns early. The caller must hold its own pointer, since the erase below may
// drop the loop's.
void ChannelLoop::closeNow(const std::shared_ptr<ChannelConnection>& connection) {
    bool handlersSet;
    {
        std::lock_guard lock(connection->mutex_);
        handlersSet = connection->handlersSet_;
        if (connection->state_ == ChannelConnection::State::closed) return;
        if (connection->registered_) ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, connection->fd_, nullptr);
        ::close(connection->fd_);
        connection->fd_ = -1;
        connection->state_ = ChannelConnection::State::closed;
        connection->writeQueue_.clear();
        connection->queuedBytes_ = 0;
    }
    // The decoder is the loop thread's, and so is this call.
    connection->holdPartialFrame(0);
    // Gives the place back before onClosed runs, without waiting for the last pointer to the
    // connection to go.
    connection->admission_.reset();
    {
        std::lock_guard lock(mutex_);
        connections_.erase(connection->id_);
    }
    // Without handlers yet, adopt() reports the close once they exist.
    if (handlersSet) postClosed(connection);
}

void ChannelLoop::postClosed(const std::shared_ptr<ChannelConnection>& connection) {
    // After every message already handed over; dropping the handlers ends any ownership cycle.
    connection->queue_->post([connection] {
        auto handlers = std::move(connection->handlers_);
        connection->handlers_ = {};
        if (handlers.onClosed) handlers.onClosed();
    });
}

}  // namespace velmora
