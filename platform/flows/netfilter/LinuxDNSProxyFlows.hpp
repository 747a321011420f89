#pragma once
// The UDP and TCP flows of the Linux DNS proxy host and the socket addresses they go by. Only
// the host (LinuxDNSProxy.cpp) uses them; they live apart so that each file stays readable.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <compare>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/SocketAddress.hpp"
#include "platform/flows/DNSProxyFlows.hpp"
#include "platform/flows/FlowReadQueue.hpp"
#include "platform/flows/netfilter/PacketTuple.hpp"
#include "platform/flows/ResolvedNames.hpp"
#include "platform/flows/netfilter/SocketOwners.hpp"

namespace velmora::linuxdns {

using Address = std::array<std::uint8_t, 16>;

/// A socket address split into family, address bytes and port.
struct Peer {
    int family = AF_INET;
    Address address{};
    std::uint16_t port = 0;

    static Peer from(const sockaddr_storage& ss) {
        const SocketAddressParts parts = splitSocketAddress(ss);
        return {parts.family, parts.address, parts.port};
    }
    sockaddr_storage toSockaddr(socklen_t* length) const {
        return joinSocketAddress({family, address, port, 0}, length);
    }
    HostEndpoint endpoint() const { return {addressText(family, address), std::to_string(port)}; }
    bool operator==(const Peer&) const = default;
    auto operator<=>(const Peer&) const = default;
};

struct PeerHash {
    std::size_t operator()(const Peer& p) const {
        std::uint64_t a, b;
        std::memcpy(&a, p.address.data(), 8);
        std::memcpy(&b, p.address.data() + 8, 8);
        return std::hash<std::uint64_t>()(a * 31 + b) ^ (std::size_t(p.port) << 1) ^
               std::size_t(p.family);
    }
};

/// A descriptor closed when its last user lets go (UDP flows write through their listener).
struct SharedSocket {
    explicit SharedSocket(int f) : fd(f) {}
    ~SharedSocket() {
        if (fd >= 0) close(fd);
    }
    int fd;
};

/// What a flow knows of the process that sent the query.
struct Client {
    std::optional<Bytes> token;
    int pid = 0;
    std::uint64_t inode = 0;   // the client's socket; 0 when it was not found
    std::uint64_t cookie = 0;  // the same socket's cookie, unique to it
    std::optional<std::uint32_t> uid;  // the socket's user, when the socket was found
};

inline Client identify(int protocol, const Peer& client, const Peer& server) {
    SocketOwner owner = findSocketOwner(client.family, protocol, client.address, client.port,
                                        server.address, server.port);
    std::optional<std::uint32_t> uid;
    if (owner.socketFound) uid = owner.uid;
    // Only local sockets' queries are redirected here: one whose socket can't be found is an
    // unknown program's, never the kernel's.
    owner.socketFound = true;
    return {auditTokenFor(owner), owner.pid, owner.inode, owner.cookie, uid};
}

inline void learn(const std::shared_ptr<ResolvedNames>& names, int pid, const std::uint8_t* data,
                  std::size_t length) {
    if (!names || pid <= 0 || length == 0) return;
    names->learnReply(pid, Bytes(data, data + length), ResolvedNames::Clock::now());
}

/// Replies written on a UDP thread while it handles one batch of reads: they go out together
/// with sendmmsg when the batch is done, each from its listener to its own client address.
class ReplyBatch {
  public:
    void add(const std::shared_ptr<SharedSocket>& listener, const Peer& to, Bytes data) {
        Reply& r = replies_.emplace_back();
        r.listener = listener;
        r.address = to.toSockaddr(&r.length);
        r.data = std::move(data);
    }
    /// Sends what was added, one sendmmsg per run of replies through the same listener.
    void send() {
        std::size_t start = 0;
        while (start < replies_.size()) {
            const int fd = replies_[start].listener->fd;
            std::size_t end = start;
            while (end < replies_.size() && replies_[end].listener->fd == fd) ++end;
            std::vector<mmsghdr> messages(end - start);
            std::vector<iovec> vectors(end - start);
            for (std::size_t i = start; i < end; ++i) {
                Reply& r = replies_[i];
                vectors[i - start] = {r.data.data(), r.data.size()};
                messages[i - start].msg_hdr = {};
                messages[i - start].msg_hdr.msg_name = &r.address;
                messages[i - start].msg_hdr.msg_namelen = r.length;
                messages[i - start].msg_hdr.msg_iov = &vectors[i - start];
                messages[i - start].msg_hdr.msg_iovlen = 1;
            }
            // A reply the kernel refuses is skipped (write errors are ignored), as is one it
            // can't take at once; the rest go on.
            std::size_t sent = 0;
            while (sent < messages.size()) {
                int n = sendmmsg(fd, messages.data() + sent, messages.size() - sent, MSG_DONTWAIT);
                if (n < 0 && errno == EINTR) continue;
                sent += n > 0 ? std::size_t(n) : 1;
            }
            start = end;
        }
        replies_.clear();
    }

  private:
    struct Reply {
        std::shared_ptr<SharedSocket> listener;
        sockaddr_storage address;
        socklen_t length = 0;
        Bytes data;
    };
    std::vector<Reply> replies_;
};

/// The batch of the UDP thread that is handling reads; none on any other thread.
inline thread_local ReplyBatch* currentReplies = nullptr;

/// One client socket's UDP flow. The socket may query several servers at once: conntrack then
/// gives each of those redirected conversations its own address on the listener's side (a
/// source port of its own when the first is taken), and a reply goes back along the one its
/// server's query came in on, so that it reaches the client as from that server.
class LinuxUDPFlow : public AppProxyUDPFlow {
  public:
    LinuxUDPFlow(Peer client, Client who, std::shared_ptr<ResolvedNames> names)
        : client_(client), who_(std::move(who)), names_(std::move(names)) {}

    std::optional<Bytes> sourceAppAuditToken() const override { return who_.token; }
    std::optional<HostEndpoint> localEndpoint() const override { return client_.endpoint(); }

    void open(std::optional<HostEndpoint>, FlowCompletion completion) override {
        {
            std::lock_guard lock(mutex_);
            opened_ = true;
        }
        if (completion) completion(std::nullopt);
    }
    void readDatagrams(ReadCompletion completion) override {
        reads_.read(datagramReader(std::move(completion)));
    }
    void writeDatagrams(std::vector<Bytes> datagrams, std::vector<HostEndpoint> endpoints,
                        FlowCompletion completion) override {
        std::optional<std::string> error;
        if (datagrams.size() != endpoints.size()) error = "Each datagram needs an endpoint.";
        for (std::size_t i = 0; !error && i < datagrams.size(); ++i) {
            std::shared_ptr<SharedSocket> listener;
            Peer to;
            {
                std::lock_guard lock(mutex_);
                if (writeClosed_ || !opened_) {
                    error = "The flow is closed.";
                    break;
                }
                const Route* route = routeTo(endpoints[i]);
                if (!route) {
                    error = "No query came from that endpoint.";
                    break;
                }
                listener = route->listener;
                to = route->natPeer;
            }
            Bytes& d = datagrams[i];
            learn(names_, who_.pid, d.data(), d.size());
            if (currentReplies) {
                currentReplies->add(listener, to, std::move(d));
                continue;
            }
            socklen_t length;
            sockaddr_storage address = to.toSockaddr(&length);
            // Sent from the listener, conntrack gives the reply the server's address back. A
            // reply the socket can't take at once is lost like any datagram: no thread waits.
            if (sendto(listener->fd, d.data(), d.size(), MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&address), length) < 0)
                error = std::strerror(errno);
        }
        if (completion) completion(std::move(error));
    }
    void closeRead() override { reads_.close(); }
    void closeWrite() override {
        std::lock_guard lock(mutex_);
        writeClosed_ = true;
    }

    /// From a listener thread: a datagram the client sent to `server`, which reached
    /// `listener` from `natPeer` (the client's address as conntrack rewrote it).
    void push(Bytes data, const HostEndpoint& server, const std::shared_ptr<SharedSocket>& listener,
              const Peer& natPeer) {
        {
            std::lock_guard lock(mutex_);
            lastActivity_ = std::chrono::steady_clock::now();
            Route* route = const_cast<Route*>(routeTo(server));
            if (!route) {
                if (routes_.size() >= kMaxRoutes) routes_.erase(routes_.begin());
                routes_.push_back({server, listener, natPeer});
            } else {
                route->listener = listener;
                route->natPeer = natPeer;
            }
        }
        reads_.push({std::move(data), server});
    }
    /// From the loop: the client went quiet, its socket went away or the proxy stops.
    void end() { reads_.end(); }
    bool idleSince(std::chrono::steady_clock::time_point limit) const {
        std::lock_guard lock(mutex_);
        return lastActivity_ < limit;
    }
    bool finished() const { return reads_.finished(); }
    const Peer& client() const { return client_; }
    std::uint64_t socketInode() const { return who_.inode; }
    /// The cookie of the client's socket the flow was made for; 0 when none was found.
    std::uint64_t socketCookie() const { return who_.cookie; }

  private:
    struct Route {
        HostEndpoint server;
        std::shared_ptr<SharedSocket> listener;
        Peer natPeer;
    };
    static constexpr std::size_t kMaxRoutes = 16;
    const Route* routeTo(const HostEndpoint& server) const {
        for (const Route& r : routes_)
            if (r.server == server) return &r;
        return nullptr;
    }

    const Peer client_;
    const Client who_;
    const std::shared_ptr<ResolvedNames> names_;
    FlowReadQueue<Datagram> reads_{true};
    mutable std::mutex mutex_;
    std::vector<Route> routes_;
    bool opened_ = false, writeClosed_ = false;
    std::chrono::steady_clock::time_point lastActivity_ = std::chrono::steady_clock::now();
};

/// One client's TCP connection. Its socket never blocks: a reply the client does not take at
/// once waits in the flow (written out by the loop as the client reads), and a client whose
/// unsent replies pass their bound is closed, so that no thread ever waits on a client.
class LinuxTCPFlow : public AppProxyTCPFlow {
  public:
    /// `fd` is non-blocking; `wake` tells the loop that unsent bytes wait.
    LinuxTCPFlow(int fd, Peer server, Client who, std::shared_ptr<ResolvedNames> names,
                 std::size_t maxUnsent, std::function<void()> wake)
        : fd_(fd),
          server_(server),
          who_(std::move(who)),
          names_(std::move(names)),
          maxUnsent_(maxUnsent),
          wake_(std::move(wake)) {}
    ~LinuxTCPFlow() override { closeSocket(); }

    std::optional<Bytes> sourceAppAuditToken() const override { return who_.token; }
    std::optional<HostEndpoint> remoteEndpoint() const override { return server_.endpoint(); }

    void open(std::optional<HostEndpoint>, FlowCompletion completion) override {
        {
            std::lock_guard lock(mutex_);
            opened_ = true;
        }
        if (completion) completion(std::nullopt);
    }
    void readData(ReadCompletion completion) override {
        reads_.read(segmentReader(std::move(completion)));
    }
    void write(Bytes data, FlowCompletion completion) override {
        std::optional<std::string> error;
        bool waiting = false, overflowed = false;
        {
            std::lock_guard lock(mutex_);
            if (writeClosed_ || !opened_ || fd_ < 0 || overflowed_) {
                error = "The flow is closed.";
            } else if (unsent_.size() + data.size() > maxUnsent_) {
                // The client does not read its replies: it is closed, and so it holds nothing.
                overflowed_ = overflowed = true;
                unsent_.clear();
                shutdown(fd_, SHUT_RDWR);
                error = "The client does not read its replies.";
            } else {
                // A framed reply (2-byte length first) teaches the names in it.
                if (data.size() >= 2 &&
                    static_cast<std::size_t>(data[0] << 8 | data[1]) == data.size() - 2)
                    learn(names_, who_.pid, data.data() + 2, data.size() - 2);
                unsent_.insert(unsent_.end(), data.begin(), data.end());
                if (unsent_.size() == data.size()) error = sendUnsent();
                waiting = !unsent_.empty();
            }
        }
        if (overflowed) reads_.end();
        if ((waiting || overflowed) && wake_) wake_();
        if (completion) completion(std::move(error));
    }
    void closeRead() override {
        {
            std::lock_guard lock(mutex_);
            if (!readClosed_ && fd_ >= 0) shutdown(fd_, SHUT_RD);
            readClosed_ = true;
            closeIfDone();
        }
        reads_.close();
    }
    void closeWrite() override {
        std::lock_guard lock(mutex_);
        writeClosed_ = true;
        closeIfDone();  // after the unsent replies, when there are any
    }

    /// The descriptor and the events the loop should watch it for; fd -1 when none.
    pollfd pollEvents() const {
        std::lock_guard lock(mutex_);
        pollfd p{-1, 0, 0};
        if (fd_ < 0 || overflowed_) return p;
        if (opened_ && !readClosed_ && !reads_.finished()) p.events |= POLLIN;
        if (!unsent_.empty()) p.events |= POLLOUT;
        if (p.events) p.fd = fd_;
        return p;
    }
    bool finished() const {
        std::lock_guard lock(mutex_);
        return fd_ < 0;
    }
    /// Closed for its unread replies, or quiet (no bytes either way) since before `limit`.
    bool overdue(std::chrono::steady_clock::time_point limit) const {
        std::lock_guard lock(mutex_);
        return overflowed_ || lastActivity_ < limit;
    }
    std::optional<std::uint32_t> uid() const { return who_.uid; }
    /// From the loop: the socket is readable.
    void onReadable() {
        std::uint8_t buffer[16384];
        ssize_t n;
        {
            std::lock_guard lock(mutex_);
            if (fd_ < 0 || readClosed_) return;
            n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            if (n > 0) lastActivity_ = std::chrono::steady_clock::now();
        }
        if (n <= 0) {
            reads_.end();  // the client closed its side (or failed)
        } else {
            reads_.push(Bytes(buffer, buffer + n));
        }
    }
    /// From the loop: the socket takes bytes again.
    void onWritable() {
        std::lock_guard lock(mutex_);
        if (fd_ < 0 || unsent_.empty()) return;
        sendUnsent();
        closeIfDone();
    }
    /// From the loop when the proxy stops or the client is dropped.
    void end() { reads_.end(); }
    void closeSocket() {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        unsent_.clear();
    }

  private:
    /// Sends what the socket takes now; the rest waits. A failed client keeps nothing.
    std::optional<std::string> sendUnsent() {
        std::size_t sent = 0;
        std::optional<std::string> error;
        while (sent < unsent_.size()) {
            ssize_t n = send(fd_, unsent_.data() + sent, unsent_.size() - sent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) {
                error = std::strerror(errno);
                sent = unsent_.size();
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        if (sent > 0) {
            unsent_.erase(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(sent));
            lastActivity_ = std::chrono::steady_clock::now();
        }
        return error;
    }
    void closeIfDone() {
        if (writeClosed_ && unsent_.empty() && !writeShut_ && fd_ >= 0) {
            shutdown(fd_, SHUT_WR);
            writeShut_ = true;
        }
        if (readClosed_ && writeShut_ && fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    int fd_;
    const Peer server_;
    const Client who_;
    const std::shared_ptr<ResolvedNames> names_;
    const std::size_t maxUnsent_;
    const std::function<void()> wake_;
    FlowReadQueue<Bytes> reads_{false};
    mutable std::mutex mutex_;
    Bytes unsent_;  // replies, framed, that the client has not taken yet
    bool opened_ = false, readClosed_ = false, writeClosed_ = false, writeShut_ = false;
    bool overflowed_ = false;
    std::chrono::steady_clock::time_point lastActivity_ = std::chrono::steady_clock::now();
};

}  // namespace velmora::linuxdns
