/*
 * Turns the callback style of FilterClient into blocking calls, and drives a Unix stream socket
 * directly for hand-made frames. On the ControlClient side, a request creates a promise, gives the
 * client a handler that fills it, and blocks on the future. Pushed messages take another path:
 * handlers put them in a mutex-guarded Inbox, which waitForPush drains in arrival order.
 * RawConnection shares none of that; it feeds what it reads to its own FrameDecoder, whose
 * leftover bytes carry over from one receive call to the next.
 */
#include "ControlClient.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "platform/channel/peercheck/TeamPeerCheck.hpp"

namespace velmora::testing {

namespace {

// Waits for the value a reply handler is given; nullopt when none came in time.
template <class T>
std::optional<T> await(std::future<std::optional<T>> future) {
    // The wait has to come before get(), which has no time limit of its own and would block the
    // test for as long as no reply came.
    if (future.wait_for(ControlClient::kReplyLimit) != std::future_status::ready) {
        return std::nullopt;
    }
    return future.get();
}

// The handler shares ownership of the promise, so a reply that arrives after await has given up
// still has somewhere to go. It must run at most once per promise: a second set_value would throw
// std::future_error.
template <class T>
auto promiseHandler(std::shared_ptr<std::promise<std::optional<T>>> promise) {
    return [promise](std::optional<T> value) { promise->set_value(std::move(value)); };
}

}  // namespace

std::unique_ptr<ControlClient> ControlClient::connect(const std::string& socketPath,
                                                      std::string* why) {
    // The handlers hold the inbox by shared_ptr rather than through a ControlClient, because they
    // are handed over before that object exists. A push that arrives while connecting is therefore
    // kept too.
    auto inbox = std::make_shared<Inbox>();
    auto keep = [inbox](std::string selector, std::string body) {
        std::lock_guard lock(inbox->mutex);
        inbox->pushes.push_back({std::move(selector), std::move(body)});
        inbox->changed.notify_all();
    };
    FilterClientHandlers handlers;
    handlers.onShowPrompt = [keep](const std::string& body) { keep("showPrompt:", body); };
    handlers.onDismissPrompt = [keep](const std::string& id) { keep("dismissPrompt:", id); };
    handlers.onPushDelta = [keep](const std::string& body) { keep("pushDelta:", body); };
    // Sets the flag under the same mutex as the pushes and wakes the waiters, so both waitForPush
    // and waitForDisconnect notice the end without running out their limits.
    handlers.onDisconnected = [inbox] {
        std::lock_guard lock(inbox->mutex);
        inbox->disconnected = true;
        inbox->changed.notify_all();
    };
    ChannelConnectError error = ChannelConnectError::none;
    std::string detail;
    auto client =
        FilterClient::connect(socketPath, teamPeerCheck(), std::move(handlers), &error, &detail);
    // The prefix tells a peer that was reached but failed the check from the other connect errors,
    // which are reported as unreachable.
    if (!client) {
        if (why) {
            *why = (error == ChannelConnectError::peerRejected ? "peer check failed: "
                                                               : "unreachable: ") +
                   detail;
        }
        return nullptr;
    }
    // The constructor is private, so std::make_unique can't call it.
    return std::unique_ptr<ControlClient>(new ControlClient(std::move(client), inbox));
}

// The local promise lives until await returns. If the client dropped its handler without calling
// it, the result would be a timeout and nullopt, not a broken-promise exception. The four requests
// below work the same way.
std::optional<std::string> ControlClient::registerApp() {
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    client_->registerApp(promiseHandler<std::string>(promise));
    return await(promise->get_future());
}

std::optional<std::string> ControlClient::snapshot() {
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    client_->fetchSnapshot(promiseHandler<std::string>(promise));
    return await(promise->get_future());
}

std::optional<std::string> ControlClient::perform(std::string commandJSON) {
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    client_->perform(std::move(commandJSON), promiseHandler<std::string>(promise));
    return await(promise->get_future());
}

std::optional<std::string> ControlClient::query(std::string queryJSON) {
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    client_->query(std::move(queryJSON), promiseHandler<std::string>(promise));
    return await(promise->get_future());
}

std::optional<std::int64_t> ControlClient::installBlocklist(std::string id, std::int64_t version,
                                                            std::string text) {
    auto promise = std::make_shared<std::promise<std::optional<std::int64_t>>>();
    client_->installBlocklist(std::move(id), version, std::move(text),
                              promiseHandler<std::int64_t>(promise));
    return await(promise->get_future());
}

// Passes on the client library's own result; there is no promise here, and kReplyLimit plays no
// part.
bool ControlClient::answerPrompt(std::string decisionJSON) {
    return client_->answerPrompt(std::move(decisionJSON));
}

std::optional<PushedMessage> ControlClient::waitForPush(
    std::function<bool(const PushedMessage&)> match, std::chrono::milliseconds limit) {
    // Fixed once for the whole call, so messages that don't match can't extend the wait: with a 10
    // s limit, a rejected push at 4 s leaves 6 s.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(inbox_->mutex);
    for (;;) {
        while (!inbox_->pushes.empty()) {
            PushedMessage next = std::move(inbox_->pushes.front());
            inbox_->pushes.pop_front();
            // `match` runs with the inbox mutex held. It must not call back into this client's
            // wait methods, and the push handlers block until it returns.
            if (match(next)) return next;
        }
        // Checked after the queue is drained, so messages that arrived before the connection ended
        // can still match.
        if (inbox_->disconnected) return std::nullopt;
        // A push can land just as the time runs out. When the queue isn't empty the loop goes
        // round once more to look at it before giving up.
        if (inbox_->changed.wait_until(lock, deadline) == std::cv_status::timeout &&
            inbox_->pushes.empty()) {
            return std::nullopt;
        }
    }
}

bool ControlClient::waitForDisconnect(std::chrono::milliseconds limit) {
    std::unique_lock lock(inbox_->mutex);
    return inbox_->changed.wait_for(lock, limit, [&] { return inbox_->disconnected; });
}

std::unique_ptr<RawConnection> RawConnection::connect(const std::string& socketPath) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating NUL has to fit as well, so a path that fills sun_path exactly is refused;
    // the copy below then stays within the array.
    if (socketPath.size() >= sizeof address.sun_path) {
        close(fd);
        return nullptr;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<RawConnection>(new RawConnection(fd));
}

RawConnection::~RawConnection() {
    close(fd_);
}

// Blocks until the whole text is written, resuming after partial writes. On false, some of the
// bytes may already have gone out. MSG_NOSIGNAL makes a closed peer show up as an error instead of
// a SIGPIPE that would end the test process.
bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// MSG_DONTWAIT applies to the single call, so the socket stays blocking for send. A full buffer
// and a broken connection both end the loop; the count alone doesn't tell them apart.
std::size_t RawConnection::sendSome(std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n =
            ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

// The peer reads end of file once it has taken what was sent, while this side can still receive. A
// send that is blocked in another thread fails instead of waiting on.
void RawConnection::shutdownWriting() {
    shutdown(fd_, SHUT_WR);
}

std::optional<ChannelMessage> RawConnection::receive(std::chrono::milliseconds limit,
                                                     bool skipPushes) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        ChannelMessage message;
        // The decoder is asked before the socket because one read can bring several frames. A
        // message already buffered is returned even when the limit is zero.
        switch (decoder_.next(message)) {
            case FrameDecoder::Status::message:
                if (skipPushes && message.kind == ChannelMessage::Kind::call) continue;
                return message;
            case FrameDecoder::Status::violation:
                return std::nullopt;
            case FrameDecoder::Status::needMore:
                break;
        }
        // Rounded down to whole milliseconds, so less than 1 ms left counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[65536];
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        decoder_.append(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

bool RawConnection::closedWithoutReply(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        ChannelMessage message;
        // Pushed calls are discarded here, so a later receive won't see them. One reply settles
        // the answer, even if the connection closes right after it.
        while (decoder_.next(message) == FrameDecoder::Status::message) {
            if (message.kind == ChannelMessage::Kind::reply) return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[65536];
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A Unix socket closed with unread input reports ECONNRESET to its peer instead of end of
        // file, so both count as closed.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0) return false;
        decoder_.append(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

// Checks nothing about the header text, which lets a test build frames with a malformed one. The
// first length covers the header-length field, header and body but not itself: a 2-byte header and
// 3-byte body give 9 and 2, in a frame of 13 bytes.
std::string rawFrame(std::string_view header, std::string_view body) {
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    const auto h = static_cast<std::uint32_t>(header.size());
    const auto l = static_cast<std::uint32_t>(4 + header.size() + body.size());
    std::string frame = be32(l) + be32(h);
    frame.append(header);
    frame.append(body);
    return frame;
}

}  // namespace velmora::testing
