// The shared upstream UDP sockets on Linux. Each is bound to a port the kernel picks at random,
// watched by one upstream loop, and read with recvmmsg a batch at a time into the loop thread's
// own buffers; an answer runs its query's reply outside the socket's lock.

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/upstream/UpstreamDatagramPool.hpp"
#include "platform/upstream/UpstreamLoop.hpp"

namespace velmora {
namespace {

constexpr int kBatch = 16;
constexpr std::size_t kDatagramRoom = 65536;
constexpr int kSocketBuffer = 4 << 20;
// Tickets carry the socket they were filed on in their low bits.
constexpr std::uint64_t kSocketBits = 6;
constexpr std::size_t kMaxSocketsPerFamily = 32;

class PoolSocket final : public UpstreamLoopClient {
  public:
    explicit PoolSocket(int fd) : fd_(fd) {}
    ~PoolSocket() override { ::close(fd_); }

    /// Files the query and sends it; 0 when it could not go out (its reply not run).
    std::uint64_t send(const UpstreamServer& server, Bytes& query, UpstreamDatagramPool::Reply reply) {
        std::uint64_t ticket;
        {
            std::lock_guard lock(mutex_);
            ticket = table_.add(server, query, std::move(reply));
        }
        if (ticket == 0) return 0;
        socklen_t length;
        sockaddr_storage to = server.toSockaddr(&length);
        ssize_t n;
        do {
            n = ::sendto(fd_, query.data(), query.size(), MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr*>(&to), length);
        } while (n < 0 && errno == EINTR);
        if (n >= 0) return ticket;
        std::lock_guard lock(mutex_);
        // An answer can't have come to a query that never left; gone means cancelled.
        table_.remove(ticket);
        return 0;
    }

    void cancel(std::uint64_t ticket) {
        std::lock_guard lock(mutex_);
        table_.remove(ticket);
    }

    void onEvents(std::uint32_t events) override {
        if (!(events & (EPOLLIN | EPOLLERR))) return;
        // One set of buffers per loop thread: a socket is read by its own loop alone.
        thread_local std::vector<std::uint8_t> buffers(kBatch * kDatagramRoom);
        mmsghdr messages[kBatch];
        iovec vectors[kBatch];
        sockaddr_storage from[kBatch];
        for (;;) {
            for (int i = 0; i < kBatch; ++i) {
                vectors[i] = {buffers.data() + std::size_t(i) * kDatagramRoom, kDatagramRoom};
                messages[i].msg_hdr = {};
                messages[i].msg_hdr.msg_name = &from[i];
                messages[i].msg_hdr.msg_namelen = sizeof from[i];
                messages[i].msg_hdr.msg_iov = &vectors[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            int n = recvmmsg(fd_, messages, kBatch, MSG_DONTWAIT, nullptr);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // drained (edge-triggered: the next datagram wakes the loop)
            for (int i = 0; i < n; ++i) {
                std::uint8_t* data = buffers.data() + std::size_t(i) * kDatagramRoom;
                std::size_t size = messages[i].msg_len;
                UpstreamDatagramPool::Reply reply;
                {
                    std::lock_guard lock(mutex_);
                    reply = table_.match(UpstreamServer::from(from[i]), data, size);
                }
                if (reply) reply(Bytes(data, data + size));
            }
        }
    }

  private:
    const int fd_;
    std::mutex mutex_;
    UpstreamQueryTable table_;
};

class LinuxUpstreamDatagramPool final : public UpstreamDatagramPool {
  public:
    LinuxUpstreamDatagramPool(std::uint32_t mark, std::size_t perFamily)
        : mark_(mark), perFamily_(std::clamp<std::size_t>(perFamily, 1, kMaxSocketsPerFamily)) {}

    ~LinuxUpstreamDatagramPool() override {
        for (auto* family : {&v4_, &v6_})
            for (auto& [socket, key, loop, fd] : family->sockets)
                if (key != 0) loop->remove(key, fd);  // the loop's hold on the socket goes
    }

    std::uint64_t send(const std::string& host, std::uint16_t port, Bytes query,
                       Reply reply) override {
        auto server = UpstreamServer::parse(host, port);
        Family* family = server ? open(server->family) : nullptr;
        if (!family || family->sockets.empty()) {
            reply(std::nullopt);
            return 0;
        }
        std::size_t index = family->turn.fetch_add(1, std::memory_order_relaxed) %
                            family->sockets.size();
        // The reply is kept here as well, for a query that can't go out.
        std::uint64_t ticket = family->sockets[index].socket->send(*server, query, reply);
        if (ticket == 0) {
            reply(std::nullopt);
            return 0;
        }
        std::uint64_t which = (server->family == AF_INET6 ? kMaxSocketsPerFamily : 0) + index;
        return (ticket << kSocketBits) | which;
    }

    void cancel(std::uint64_t ticket) override {
        std::uint64_t which = ticket & ((1u << kSocketBits) - 1);
        Family& family = which >= kMaxSocketsPerFamily ? v6_ : v4_;
        std::size_t index = which % kMaxSocketsPerFamily;
        if (!family.ready.load(std::memory_order_acquire) || index >= family.sockets.size()) return;
        family.sockets[index].socket->cancel(ticket >> kSocketBits);
    }

  private:
    struct Member {
        std::shared_ptr<PoolSocket> socket;
        std::uint64_t key = 0;
        UpstreamLoop* loop = nullptr;
        int fd = -1;
    };
    struct Family {
        std::once_flag opened;
        std::atomic<bool> ready{false};
        std::vector<Member> sockets;  // fixed once ready
        std::atomic<std::size_t> turn{0};
    };

    /// The family's sockets, opened at its first query; none open when it has no addresses.
    Family* open(int family) {
        Family& f = family == AF_INET6 ? v6_ : v4_;
        std::call_once(f.opened, [&] {
            for (std::size_t i = 0; i < perFamily_; ++i) {
                int fd = openSocket(family);
                if (fd < 0) break;
                Member member;
                member.socket = std::make_shared<PoolSocket>(fd);
                member.fd = fd;
                member.loop = &UpstreamLoop::next();
                member.key = member.loop->add(fd, member.socket);
                if (member.key == 0) break;  // the socket closes with its member
                f.sockets.push_back(std::move(member));
            }
            f.ready.store(true, std::memory_order_release);
        });
        return &f;
    }

    int openSocket(int family) const {
        int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        int one = 1;
        if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        if (mark_ != 0) {
            // Needs CAP_NET_ADMIN; without it there are no filter rules to pass either.
            (void)setsockopt(fd, SOL_SOCKET, SO_MARK, &mark_, sizeof mark_);
        }
        // Answers to a burst of queries wait in the kernel rather than being dropped.
        int size = kSocketBuffer;
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        // Port 0: the kernel picks a random free port for each socket.
        sockaddr_storage any{};
        any.ss_family = static_cast<sa_family_t>(family);
        socklen_t length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&any), length) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    const std::uint32_t mark_;
    const std::size_t perFamily_;
    Family v4_, v6_;
};

}  // namespace

std::shared_ptr<UpstreamDatagramPool> makeLinuxUpstreamDatagramPool(std::uint32_t socketMark,
                                                                    std::size_t socketsPerFamily) {
    return std::make_shared<LinuxUpstreamDatagramPool>(socketMark, socketsPerFamily);
}

}  // namespace velmora
