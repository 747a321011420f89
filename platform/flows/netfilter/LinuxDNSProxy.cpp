#include "platform/flows/netfilter/LinuxDNSProxy.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libnetfilter_conntrack/libnetfilter_conntrack.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/flows/netfilter/ConntrackRequest.hpp"
#include "platform/flows/FlowReadQueue.hpp"
#include "platform/flows/netfilter/LinuxDNSProxyFlows.hpp"
#include "platform/flows/netfilter/NetfilterCommands.hpp"
#include "platform/flows/netfilter/PacketTuple.hpp"
#include "platform/flows/netfilter/RedirectLease.hpp"
#include "platform/flows/netfilter/SocketOwners.hpp"

namespace velmora {
using namespace linuxdns;

namespace {

constexpr int kSoOriginalDst = 80;  // SO_ORIGINAL_DST (SOL_IP), IP6T_SO_ORIGINAL_DST (SOL_IPV6)

/// A redirected UDP conversation as conntrack knows it: the client socket's own address and
/// port, and the server its datagrams were sent to.
struct Redirect {
    Peer client;
    Peer server;
};

int parseOriginal(const nlmsghdr* message, void* data) {
    auto* out = static_cast<std::optional<Redirect>*>(data);
    nf_conntrack* ct = nfct_new();
    if (!ct) return MNL_CB_OK;
    if (nfct_nlmsg_parse(message, ct) >= 0 && nfct_attr_is_set(ct, ATTR_ORIG_PORT_DST) &&
        nfct_attr_is_set(ct, ATTR_ORIG_PORT_SRC)) {
        Redirect r;
        r.client.family = r.server.family = nfct_get_attr_u8(ct, ATTR_ORIG_L3PROTO);
        bool v4 = r.server.family == AF_INET && nfct_attr_is_set(ct, ATTR_ORIG_IPV4_DST) &&
                  nfct_attr_is_set(ct, ATTR_ORIG_IPV4_SRC);
        bool v6 = r.server.family == AF_INET6 && nfct_attr_is_set(ct, ATTR_ORIG_IPV6_DST) &&
                  nfct_attr_is_set(ct, ATTR_ORIG_IPV6_SRC);
        if (v4 || v6) {
            std::size_t size = v4 ? 4 : 16;
            std::memcpy(r.server.address.data(),
                        nfct_get_attr(ct, v4 ? ATTR_ORIG_IPV4_DST : ATTR_ORIG_IPV6_DST), size);
            std::memcpy(r.client.address.data(),
                        nfct_get_attr(ct, v4 ? ATTR_ORIG_IPV4_SRC : ATTR_ORIG_IPV6_SRC), size);
            r.server.port = ntohs(nfct_get_attr_u16(ct, ATTR_ORIG_PORT_DST));
            r.client.port = ntohs(nfct_get_attr_u16(ct, ATTR_ORIG_PORT_SRC));
            *out = r;
        }
    }
    nfct_destroy(ct);
    return MNL_CB_OK;
}

Peer loopbackPeer(int family, std::uint16_t port) {
    Peer p;
    p.family = family;
    if (family == AF_INET) {
        p.address[0] = 127, p.address[3] = 1;
    } else {
        p.address[15] = 1;
    }
    p.port = port;
    return p;
}

std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A conntrack entry lives at least as long as the UDP time-out after its last datagram, so an
// address that sent again within this time still stands for the same redirected conversation.
constexpr std::int64_t kRedirectTrustMs = 1000;
constexpr int kBatch = 16;
constexpr int kListenerBuffer = 4 << 20;
constexpr std::chrono::milliseconds kAcceptPause{100};

}  // namespace

/// Listeners, clients and the threads that serve them: several UDP threads, each with its own
/// listeners on the shared ports (the kernel spreads clients over them and keeps each client
/// address on one), and one thread for the TCP listeners and connections.
class LinuxDNSProxyHost::Loop {
  public:
    Loop(const LinuxDNSProxyOptions& options, int netnsFd) : options_(options), netnsFd_(netnsFd) {}
    ~Loop() { stop(); }

    /// Opens the listeners (in the host's namespace); an error when IPv4 ones can't be had.
    std::optional<std::string> open() {
        std::optional<std::string> error;
        std::thread opener([&] {
            if (netnsFd_ >= 0) setns(netnsFd_, CLONE_NEWNET);
            error = openListeners();
        });
        opener.join();
        if (error) return error;
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        kick_ = std::make_shared<SharedSocket>(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        thread_ = std::thread([this] {
            if (netnsFd_ >= 0) setns(netnsFd_, CLONE_NEWNET);
            runTCP();
        });
        for (auto& worker : workers_) {
            worker->thread = std::thread([this, w = worker.get()] {
                if (netnsFd_ >= 0) setns(netnsFd_, CLONE_NEWNET);
                runUDP(*w);
            });
        }
        return std::nullopt;
    }

    void setProvider(DNSProxyProviderBase* provider) { provider_ = provider; }
    bool hasIPv6() const { return hasIPv6_; }
    std::uint16_t udpPort() const { return udpPort_; }
    std::uint16_t tcpPort() const { return tcpPort_; }

    void stop() {
        if (wakeFd_ >= 0) {
            std::uint64_t one = 1;
            if (::write(wakeFd_, &one, sizeof one) < 0) {
            }
        }
        if (thread_.joinable()) thread_.join();
        for (auto& worker : workers_)
            if (worker->thread.joinable()) worker->thread.join();
        {
            std::lock_guard lock(flowsMutex_);
            for (auto& [key, flow] : udpFlows_) flow->end();
            udpFlows_.clear();
        }
        for (auto& flow : tcpFlows_) {
            flow->end();
            flow->closeSocket();
        }
        tcpFlows_.clear();
        for (auto& worker : workers_) worker->close();
        workers_.clear();
        kick_.reset();  // closed when the last flow that may kick lets go
        for (int* fd : {&tcp4_, &tcp6_, &wakeFd_})
            if (*fd >= 0) close(*fd), *fd = -1;
    }

  private:
    /// What a UDP thread knows of an address that sent to its listener.
    struct Known {
        std::shared_ptr<LinuxUDPFlow> flow;
        Peer server;
        HostEndpoint serverEndpoint;
        std::int64_t lastSeen = 0;
        std::uint64_t checkedIn = 0;  // the batch of reads its client's socket was checked in
    };
    struct UDPWorker {
        std::shared_ptr<SharedSocket> udp4, udp6;
        mnl_socket* conntrack = nullptr;
        unsigned sequence = 0;
        int diag = -1;  // sock_diag, to check that a client's socket is still the same one
        // Counts the batches of reads. A datagram says nothing of the socket that sent it, so
        // the check is of the socket on the port when it is read: once per batch is as good.
        std::uint64_t batch = 0;
        std::thread thread;
        std::unordered_map<Peer, Known, PeerHash> known;
        std::int64_t lastSweep = 0;
        std::vector<std::uint8_t> buffers = std::vector<std::uint8_t>(kBatch * 65536);
        ReplyBatch replies;  // the answers given while a batch of reads is handled

        void close() {
            udp4.reset();
            udp6.reset();
            if (conntrack) mnl_socket_close(conntrack), conntrack = nullptr;
            if (diag >= 0) ::close(diag), diag = -1;
            known.clear();
        }
    };

    static int udpThreadCount(const LinuxDNSProxyOptions& options) {
        if (options.udpThreads > 0) return options.udpThreads;
        unsigned cores = std::thread::hardware_concurrency();
        return static_cast<int>(std::clamp(cores / 3, 1u, 4u));
    }

    std::optional<std::string> openListeners() {
        // One port for UDP and one for TCP, on both loopback addresses; every UDP thread
        // binds its own socket to the UDP port.
        auto bindTo = [](int family, int type, std::uint16_t port, bool shared,
                         int* out) -> std::optional<std::string> {
            int fd = socket(family, type | SOCK_CLOEXEC, 0);
            if (fd < 0) return std::string("socket: ") + std::strerror(errno);
            int one = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (shared) setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
            if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
            if (type == SOCK_DGRAM) {
                // Bursts of queries wait in the kernel rather than being dropped.
                int size = kListenerBuffer;
                if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
                    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
            }
            socklen_t length;
            sockaddr_storage ss = loopbackPeer(family, port).toSockaddr(&length);
            if (bind(fd, reinterpret_cast<sockaddr*>(&ss), length) != 0 ||
                (type == SOCK_STREAM && listen(fd, 128) != 0)) {
                std::string why = std::strerror(errno);
                close(fd);
                return "binding the DNS listener: " + why;
            }
            *out = fd;
            return std::nullopt;
        };
        int threads = udpThreadCount(options_);
        for (int i = 0; i < threads; ++i) {
            auto worker = std::make_unique<UDPWorker>();
            int u4 = -1;
            if (auto e = bindTo(AF_INET, SOCK_DGRAM, udpPort_, true, &u4)) return e;
            worker->udp4 = std::make_shared<SharedSocket>(u4);
            if (i == 0) udpPort_ = localPortOf(u4);
            worker->conntrack = mnl_socket_open(NETLINK_NETFILTER);
            if (!worker->conntrack || mnl_socket_bind(worker->conntrack, 0, MNL_SOCKET_AUTOPID) < 0)
                return std::string("opening conntrack: ") + std::strerror(errno);
            timeval timeout{1, 0};
            setsockopt(mnl_socket_get_fd(worker->conntrack), SOL_SOCKET, SO_RCVTIMEO, &timeout,
                       sizeof timeout);
            worker->diag = openSockDiag();
            workers_.push_back(std::move(worker));
        }
        if (auto e = bindTo(AF_INET, SOCK_STREAM, 0, false, &tcp4_)) return e;
        tcpPort_ = localPortOf(tcp4_);
        // IPv6 on the same ports where the namespace has ::1; without it IPv4 alone is served.
        hasIPv6_ = !bindTo(AF_INET6, SOCK_STREAM, tcpPort_, false, &tcp6_);
        for (auto& worker : workers_) {
            int u6 = -1;
            if (!hasIPv6_ || bindTo(AF_INET6, SOCK_DGRAM, udpPort_, true, &u6)) {
                hasIPv6_ = false;
                break;
            }
            worker->udp6 = std::make_shared<SharedSocket>(u6);
        }
        if (!hasIPv6_) {
            for (auto& worker : workers_) worker->udp6.reset();
            if (tcp6_ >= 0) close(tcp6_), tcp6_ = -1;
        }
        return std::nullopt;
    }

    static std::uint16_t localPortOf(int fd) {
        sockaddr_storage ss{};
        socklen_t length = sizeof ss;
        getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &length);
        return Peer::from(ss).port;
    }

    /// The conversation behind a redirected UDP datagram from `natPeer`, from its conntrack
    /// entry (looked up by its reply direction: from the listener back to that address).
    std::optional<Redirect> lookUpRedirect(UDPWorker& worker, const Peer& natPeer) {
        if (!worker.conntrack) return std::nullopt;
        Peer listener = loopbackPeer(natPeer.family, udpPort_);
        char buffer[MNL_SOCKET_BUFFER_SIZE];
        PacketTuple back;
        back.family = natPeer.family;
        back.protocol = IPPROTO_UDP;
        back.source = listener.address;
        back.destination = natPeer.address;
        back.sourcePort = listener.port;
        back.destinationPort = natPeer.port;
        nlmsghdr* message = putConntrackGet(buffer, CTA_TUPLE_REPLY, back,
                                            NLM_F_REQUEST | NLM_F_ACK, ++worker.sequence);
        std::optional<Redirect> found;
        if (mnl_socket_sendto(worker.conntrack, message, message->nlmsg_len) < 0)
            return std::nullopt;
        const unsigned portid = mnl_socket_get_portid(worker.conntrack);
        while (true) {
            ssize_t n = mnl_socket_recvfrom(worker.conntrack, buffer, sizeof buffer);
            if (n <= 0) break;
            int r = mnl_cb_run(buffer, n, worker.sequence, portid, parseOriginal, &found);
            if (r <= MNL_CB_STOP) break;  // the acknowledgement (or an error) ends the answer
        }
        return found;
    }

    /// Whether the client's socket is still the one `flow` was made for: a port that another
    /// socket (another process's, say) has bound since must not keep the first one's audit
    /// token, not even for one datagram. Sockets are told apart by their cookies.
    static bool sameSocket(const UDPWorker& worker, const LinuxUDPFlow& flow, const Peer& server) {
        const Peer& client = flow.client();
        return isSameUdpSocket(client.family, client.address, client.port, server.address,
                               server.port, flow.socketCookie(), worker.diag);
    }

    /// A query that reached a listener directly (not redirected) names the listener itself;
    /// forwarding it would loop.
    bool isListener(const Peer& server) const {
        return server == loopbackPeer(server.family, udpPort_) ||
               server == loopbackPeer(server.family, tcpPort_);
    }

    /// The live flow of the client socket behind `redirect`, made (and handed to the provider)
    /// when there is none or when the port now belongs to another socket; none when refused.
    std::shared_ptr<LinuxUDPFlow> flowFor(const UDPWorker& worker, const Redirect& redirect) {
        std::shared_ptr<LinuxUDPFlow> existing;
        {
            std::lock_guard lock(flowsMutex_);
            auto it = udpFlows_.find(redirect.client);
            if (it != udpFlows_.end() && !it->second->finished()) existing = it->second;
        }
        if (existing) {
            if (sameSocket(worker, *existing, redirect.server)) return existing;
            existing->end();  // the socket the flow was made for is gone
        }
        auto flow = std::make_shared<LinuxUDPFlow>(
            redirect.client, identify(IPPROTO_UDP, redirect.client, redirect.server),
            options_.resolvedNames);
        {
            std::lock_guard lock(flowsMutex_);
            auto it = udpFlows_.find(redirect.client);
            // Another UDP thread may have made it meanwhile (a second server of the socket).
            if (it != udpFlows_.end() && it->second != existing && !it->second->finished())
                return it->second;
            udpFlows_.insert_or_assign(redirect.client, flow);
        }
        DNSProxyProviderBase* provider = provider_.load();
        if (!provider || !provider->handleNewFlow(flow)) {
            std::lock_guard lock(flowsMutex_);
            auto it = udpFlows_.find(redirect.client);
            if (it != udpFlows_.end() && it->second == flow) udpFlows_.erase(it);
            return nullptr;  // refused: nothing answers
        }
        return flow;
    }

    void onDatagram(UDPWorker& worker, const std::shared_ptr<SharedSocket>& listener,
                    const std::uint8_t* data, std::size_t length, const Peer& natPeer,
                    std::int64_t now) {
        auto it = worker.known.find(natPeer);
        if (it != worker.known.end() &&
            (now - it->second.lastSeen >= kRedirectTrustMs || it->second.flow->finished() ||
             (it->second.checkedIn != worker.batch &&
              !sameSocket(worker, *it->second.flow, it->second.server)))) {
            worker.known.erase(it);
            it = worker.known.end();
        }
        if (it == worker.known.end()) {
            std::optional<Redirect> redirect = lookUpRedirect(worker, natPeer);
            if (!redirect || isListener(redirect->server)) return;
            std::shared_ptr<LinuxUDPFlow> flow = flowFor(worker, *redirect);
            if (!flow) return;
            it = worker.known
                     .insert_or_assign(natPeer, Known{std::move(flow), redirect->server,
                                                      redirect->server.endpoint(), now})
                     .first;
        }
        it->second.lastSeen = now;
        it->second.checkedIn = worker.batch;
        it->second.flow->push(Bytes(data, data + length), it->second.serverEndpoint, listener,
                              natPeer);
    }

    /// Reads what waits on one listener, a batch at a time.
    void drain(UDPWorker& worker, const std::shared_ptr<SharedSocket>& listener) {
        mmsghdr messages[kBatch];
        iovec vectors[kBatch];
        sockaddr_storage from[kBatch];
        for (int round = 0; round < 64; ++round) {
            for (int i = 0; i < kBatch; ++i) {
                vectors[i] = {worker.buffers.data() + std::size_t(i) * 65536, 65536};
                messages[i].msg_hdr = {};
                messages[i].msg_hdr.msg_name = &from[i];
                messages[i].msg_hdr.msg_namelen = sizeof from[i];
                messages[i].msg_hdr.msg_iov = &vectors[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            int n = recvmmsg(listener->fd, messages, kBatch, MSG_DONTWAIT, nullptr);
            if (n <= 0) return;
            ++worker.batch;
            std::int64_t now = steadyMilliseconds();
            currentReplies = &worker.replies;
            for (int i = 0; i < n; ++i)
                onDatagram(worker, listener, worker.buffers.data() + std::size_t(i) * 65536,
                           messages[i].msg_len, Peer::from(from[i]), now);
            currentReplies = nullptr;
            worker.replies.send();
            if (n < kBatch) return;
        }
    }

    void runUDP(UDPWorker& worker) {
        while (true) {
            pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {worker.udp4->fd, POLLIN, 0}, {-1, POLLIN, 0}};
            if (worker.udp6) fds[2].fd = worker.udp6->fd;
            int ready = poll(fds, 3, 1000);
            if (ready < 0 && errno != EINTR) return;
            if (fds[0].revents) return;
            if (fds[1].revents) drain(worker, worker.udp4);
            if (worker.udp6 && fds[2].revents) drain(worker, worker.udp6);
            std::int64_t now = steadyMilliseconds();
            if (now - worker.lastSweep >= kRedirectTrustMs) {
                worker.lastSweep = now;
                std::erase_if(worker.known, [now](const auto& entry) {
                    return now - entry.second.lastSeen >= kRedirectTrustMs;
                });
            }
        }
    }

    void onConnection(int listenerFd) {
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        int fd = accept4(listenerFd, reinterpret_cast<sockaddr*>(&from), &length,
                         SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // Out of descriptors: the listener stays readable, so wait a little instead of
            // spinning; clients wait in the backlog meanwhile.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                acceptResumes_ = std::chrono::steady_clock::now() + kAcceptPause;
            return;
        }
        Peer client = Peer::from(from);
        sockaddr_storage original{};
        socklen_t originalLength = sizeof original;
        int level = client.family == AF_INET6 ? SOL_IPV6 : SOL_IP;
        if (getsockopt(fd, level, kSoOriginalDst, &original, &originalLength) != 0) {
            close(fd);
            return;
        }
        Peer server = Peer::from(original);
        if (isListener(server)) {
            close(fd);
            return;
        }
        Client who = identify(IPPROTO_TCP, client, server);
        if (!admits(who.uid)) {
            close(fd);  // too many clients, or too many of this user's
            return;
        }
        auto flow = std::make_shared<LinuxTCPFlow>(
            fd, server, std::move(who), options_.resolvedNames, options_.tcpMaxUnsentBytes,
            [kick = kick_] { wake(*kick); });
        DNSProxyProviderBase* provider = provider_.load();
        if (!provider || !provider->handleNewFlow(flow)) return;  // the flow closes its socket
        tcpFlows_.push_back(flow);
    }

    /// Whether one more TCP client fits, in all and for its user (clients whose socket could
    /// not be found count as one user).
    bool admits(std::optional<std::uint32_t> uid) const {
        std::size_t all = 0, same = 0;
        for (const auto& flow : tcpFlows_) {
            if (flow->finished()) continue;
            ++all;
            same += flow->uid() == uid;
        }
        return all < options_.tcpMaxClients && same < options_.tcpMaxClientsPerUser;
    }

    /// Wakes the TCP thread to watch a client that has replies waiting.
    static void wake(const SharedSocket& kick) {
        std::uint64_t one = 1;
        if (::write(kick.fd, &one, sizeof one) < 0) {
            // Already pending (the counter is far from full): the thread wakes anyway.
        }
    }

    void sweep() {
        const auto now = std::chrono::steady_clock::now();
        auto limit = now - options_.udpIdleTimeout;
        {
            std::lock_guard lock(flowsMutex_);
            for (auto it = udpFlows_.begin(); it != udpFlows_.end();) {
                if (it->second->finished() || it->second->idleSince(limit)) {
                    it->second->end();
                    it = udpFlows_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Quiet clients and clients that do not read their replies give their socket back.
        const auto tcpLimit = now - options_.tcpIdleTimeout;
        for (const auto& flow : tcpFlows_) {
            if (!flow->finished() && flow->overdue(tcpLimit)) {
                flow->end();
                flow->closeSocket();
            }
        }
        std::erase_if(tcpFlows_, [](const auto& flow) { return flow->finished(); });
    }

    void runTCP() {
        while (true) {
            // Listeners are left out (a negative descriptor) while accepting pauses.
            const bool accepting = std::chrono::steady_clock::now() >= acceptResumes_;
            std::vector<pollfd> fds = {
                {wakeFd_, POLLIN, 0}, {kick_->fd, POLLIN, 0}, {accepting ? tcp4_ : -1, POLLIN, 0}};
            if (tcp6_ >= 0) fds.push_back({accepting ? tcp6_ : -1, POLLIN, 0});
            std::size_t firstClient = fds.size();
            std::vector<std::shared_ptr<LinuxTCPFlow>> watched;
            for (const auto& flow : tcpFlows_) {
                pollfd p = flow->pollEvents();
                if (p.fd < 0) continue;
                fds.push_back(p);
                watched.push_back(flow);
            }
            int ready = poll(fds.data(), fds.size(), accepting ? 1000 : 100);
            if (ready < 0 && errno != EINTR) return;
            if (fds[0].revents) return;
            if (ready > 0) {
                if (fds[1].revents) {
                    std::uint64_t count;
                    if (::read(kick_->fd, &count, sizeof count) < 0) {
                    }
                }
                if (fds[2].revents) onConnection(tcp4_);
                if (tcp6_ >= 0 && fds[3].revents) onConnection(tcp6_);
                for (std::size_t c = firstClient; c < fds.size(); ++c) {
                    const short events = fds[c].revents;
                    if (!events) continue;
                    auto& flow = watched[c - firstClient];
                    if (events & (POLLOUT | POLLERR | POLLHUP)) flow->onWritable();
                    if (events & (POLLIN | POLLERR | POLLHUP)) flow->onReadable();
                }
            }
            sweep();
        }
    }

    const LinuxDNSProxyOptions& options_;
    const int netnsFd_;
    std::atomic<DNSProxyProviderBase*> provider_{nullptr};
    std::vector<std::unique_ptr<UDPWorker>> workers_;
    int tcp4_ = -1, tcp6_ = -1, wakeFd_ = -1;
    std::shared_ptr<SharedSocket> kick_;  // wakes the TCP thread; flows hold it too
    std::chrono::steady_clock::time_point acceptResumes_{};  // the TCP thread's own
    bool hasIPv6_ = false;
    std::uint16_t udpPort_ = 0, tcpPort_ = 0;
    std::thread thread_;
    std::mutex flowsMutex_;  // guards udpFlows_, which every UDP thread reads
    std::map<Peer, std::shared_ptr<LinuxUDPFlow>> udpFlows_;  // by the client socket's address
    std::vector<std::shared_ptr<LinuxTCPFlow>> tcpFlows_;     // the TCP thread's own
};

LinuxDNSProxyHost::LinuxDNSProxyHost(LinuxDNSProxyOptions options) : options_(std::move(options)) {
    netnsFd_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
}

LinuxDNSProxyHost::~LinuxDNSProxyHost() {
    stop(0);
    if (netnsFd_ >= 0) close(netnsFd_);
}

std::uint16_t LinuxDNSProxyHost::udpPort() const {
    return loop_ ? loop_->udpPort() : 0;
}
std::uint16_t LinuxDNSProxyHost::tcpPort() const {
    return loop_ ? loop_->tcpPort() : 0;
}

std::optional<std::string> LinuxDNSProxyHost::setUp() {
    if (netnsFd_ < 0) return std::string("The network namespace of the DNS proxy can't be opened.");
    auto loop = std::make_shared<Loop>(options_, netnsFd_);
    if (auto error = loop->open()) return error;
    char mark[16];
    std::snprintf(mark, sizeof mark, "0x%x", options_.bypassMark);
    // The redirects hold only while this process renews their lease, so that DNS fails open
    // when it dies; the list of the lease is named after the chain.
    auto lease = std::make_unique<RedirectLease>(options_.chain, netnsFd_);
    auto plan = [&](int family, std::uint16_t udp, std::uint16_t tcp) {
        std::vector<std::string> udpRule = {"-p", "udp", "--dport", "53"};
        std::vector<std::string> tcpRule = {"-p", "tcp", "--dport", "53"};
        for (auto* rule : {&udpRule, &tcpRule}) {
            auto gate = lease->matchArguments(family);
            rule->insert(rule->end(), gate.begin(), gate.end());
        }
        udpRule.insert(udpRule.end(), {"-j", "REDIRECT", "--to-ports", std::to_string(udp)});
        tcpRule.insert(tcpRule.end(), {"-j", "REDIRECT", "--to-ports", std::to_string(tcp)});
        return ChainPlan{"nat",
                         options_.chain,
                         {{"OUTPUT"}},
                         {{"-m", "mark", "--mark", mark, "-j", "RETURN"}, udpRule, tcpRule}};
    };
    if (auto error =
            installChain("iptables", plan(AF_INET, loop->udpPort(), loop->tcpPort()), netnsFd_))
        return error;
    if (loop->hasIPv6()) {
        if (auto error = installChain("ip6tables", plan(AF_INET6, loop->udpPort(), loop->tcpPort()),
                                      netnsFd_)) {
            removeChain("iptables", "nat", options_.chain, netnsFd_);
            return error;
        }
    }
    if (auto error = lease->start(true, loop->hasIPv6())) return error;
    lease_ = std::move(lease);
    loop_ = std::move(loop);
    return std::nullopt;
}

void LinuxDNSProxyHost::tearDown() {
    lease_.reset();
    removeChain("iptables", "nat", options_.chain, netnsFd_);
    removeChain("ip6tables", "nat", options_.chain, netnsFd_);
    if (loop_) loop_->stop();
    loop_.reset();
}

void LinuxDNSProxyHost::start(DNSProxyProviderBase& provider, FlowCompletion completion) {
    std::unique_lock control(controlMutex_);
    if (provider_) {
        control.unlock();
        if (completion) completion(std::string("The DNS proxy is already running."));
        return;
    }
    std::optional<std::string> error = setUp();
    if (error) {
        tearDown();
        control.unlock();
        if (completion) completion(std::move(error));
        return;
    }
    provider_ = &provider;
    loop_->setProvider(&provider);
    control.unlock();
    provider.startProxy(
        [this, completion = std::move(completion)](std::optional<std::string> startError) {
            if (startError) {
                std::lock_guard lock(controlMutex_);
                provider_ = nullptr;
                tearDown();
            }
            if (completion) completion(std::move(startError));
        });
}

void LinuxDNSProxyHost::stop(int reason) {
    DNSProxyProviderBase* provider;
    {
        std::lock_guard control(controlMutex_);
        provider = std::exchange(provider_, nullptr);
        if (!provider) return;
        if (loop_) loop_->setProvider(nullptr);
    }
    provider->stopProxy(reason, [] {});
    std::lock_guard control(controlMutex_);
    tearDown();
}

}  // namespace velmora
