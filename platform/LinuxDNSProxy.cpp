/*
 * Redirects DNS traffic to loopback listeners with NAT rules and hands it to a provider as flows.
 * One loop thread polls the sockets, finds the server each query was meant for, and pushes the
 * bytes into a flow that the provider reads. Replies skip that thread: the provider's write calls
 * send them directly. The flow collections belong to the loop thread until stop has joined it,
 * while each flow guards its own state with a mutex. Listeners must exist before the rules that
 * point at them, and the rules go first on the way down.
 */
#include "platform/LinuxDNSProxy.hpp"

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

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/FlowReadQueue.hpp"
#include "platform/NetfilterCommands.hpp"
#include "platform/PacketTuple.hpp"
#include "platform/SocketOwners.hpp"

namespace velmora::platform {
namespace {

constexpr int kSoOriginalDst = 80;  // SO_ORIGINAL_DST (SOL_IP), IP6T_SO_ORIGINAL_DST (SOL_IPV6)

using Address = std::array<std::uint8_t, 16>;

/// A socket address split into family, address bytes and port.
struct Peer {
    int family = AF_INET;
    // IPv4 fills the first four bytes and leaves the other twelve zero. The defaulted comparisons
    // look at all sixteen, so stray bytes there would make equal clients differ as map keys.
    Address address{};
    // Kept in host byte order: from and toSockaddr convert at the border, so the bytes 0x00 0x35
    // on the wire are 53 here.
    std::uint16_t port = 0;

    static Peer from(const sockaddr_storage& ss) {
        Peer p;
        p.family = ss.ss_family;
        if (ss.ss_family == AF_INET6) {
            const auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
            std::memcpy(p.address.data(), &a.sin6_addr, 16);
            p.port = ntohs(a.sin6_port);
        } else {
            const auto& a = reinterpret_cast<const sockaddr_in&>(ss);
            std::memcpy(p.address.data(), &a.sin_addr, 4);
            p.port = ntohs(a.sin_port);
        }
        return p;
    }
    sockaddr_storage toSockaddr(socklen_t* length) const {
        sockaddr_storage ss{};
        if (family == AF_INET6) {
            auto& a = reinterpret_cast<sockaddr_in6&>(ss);
            a.sin6_family = AF_INET6;
            std::memcpy(&a.sin6_addr, address.data(), 16);
            a.sin6_port = htons(port);
            *length = sizeof a;
        } else {
            auto& a = reinterpret_cast<sockaddr_in&>(ss);
            a.sin_family = AF_INET;
            std::memcpy(&a.sin_addr, address.data(), 4);
            a.sin_port = htons(port);
            *length = sizeof a;
        }
        return ss;
    }
    HostEndpoint endpoint() const { return {addressText(family, address), std::to_string(port)}; }
    bool operator==(const Peer&) const = default;
    auto operator<=>(const Peer&) const = default;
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
};

// Searches from the client's side of the socket: its own address is the local end, and the remote
// end is the server it meant, not the listener it was redirected to. Callers therefore have to
// recover the original server first.
Client identify(int protocol, const Peer& client, const Peer& server) {
    SocketOwner owner = findSocketOwner(client.family, protocol, client.address, client.port,
                                        server.address, server.port);
    return {auditTokenFor(owner), owner.pid};
}

void learn(const std::shared_ptr<ResolvedNames>& names, int pid, const std::uint8_t* data,
           std::size_t length) {
    // Names are learned per process, so a reply whose client has no known pid is passed on without
    // being learned.
    if (!names || pid <= 0 || length == 0) return;
    names->learnReply(pid, Bytes(data, data + length), ResolvedNames::Clock::now());
}

// One client address and port over UDP. It has no socket of its own: queries are pushed in by the
// loop, and replies leave through the shared listener, which the flow keeps open by holding a
// reference.
class LinuxUDPFlow : public AppProxyUDPFlow {
  public:
    LinuxUDPFlow(std::shared_ptr<SharedSocket> listener, Peer client, Client who,
                 std::shared_ptr<ResolvedNames> names)
        : listener_(std::move(listener)),
          client_(client),
          who_(std::move(who)),
          names_(std::move(names)) {}

    std::optional<Bytes> sourceAppAuditToken() const override { return who_.token; }
    std::optional<HostEndpoint> localEndpoint() const override { return client_.endpoint(); }

    void open(std::optional<HostEndpoint>, FlowCompletion completion) override {
        {
            std::lock_guard lock(mutex_);
            opened_ = true;
        }
        // Called after the mutex is released, so the completion may read, write or close this flow
        // at once.
        if (completion) completion(std::nullopt);
    }
    void readDatagrams(ReadCompletion completion) override {
        reads_.read(datagramReader(std::move(completion)));
    }
    void writeDatagrams(std::vector<Bytes> datagrams, std::vector<HostEndpoint> endpoints,
                        FlowCompletion completion) override {
        std::optional<std::string> error;
        {
            std::lock_guard lock(mutex_);
            if (writeClosed_ || !opened_) error = "The flow is closed.";
        }
        // The endpoints are only counted, not used as targets: the datagrams all go to the flow's
        // one client.
        if (!error && datagrams.size() != endpoints.size())
            error = "Each datagram needs an endpoint.";
        if (!error) {
            socklen_t length;
            sockaddr_storage to = client_.toSockaddr(&length);
            // Sent from the listener, conntrack gives the reply the server's address back.
            for (const Bytes& d : datagrams) {
                // Handed over before the send, so the names are passed on before the client can
                // act on the reply.
                learn(names_, who_.pid, d.data(), d.size());
                // A datagram that fails doesn't stop the ones after it; with several failures the
                // last one is reported.
                if (sendto(listener_->fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to),
                           length) < 0)
                    error = std::strerror(errno);
            }
        }
        if (completion) completion(std::move(error));
    }
    void closeRead() override { reads_.close(); }
    void closeWrite() override {
        std::lock_guard lock(mutex_);
        // Only a flag, because the descriptor serves the listener's other clients as well. Later
        // writes fail with an error.
        writeClosed_ = true;
    }

    /// From the loop: a datagram the client sent to `server`.
    void push(Bytes data, HostEndpoint server) {
        {
            std::lock_guard lock(mutex_);
            // The client's datagrams renew the time, replies don't. A new flow counts from its
            // construction.
            lastActivity_ = std::chrono::steady_clock::now();
        }
        reads_.push({std::move(data), std::move(server)});
    }
    /// From the loop: the client went quiet or the proxy stops.
    void end() { reads_.end(); }
    bool idleSince(std::chrono::steady_clock::time_point limit) const {
        std::lock_guard lock(mutex_);
        return lastActivity_ < limit;
    }
    bool finished() const { return reads_.finished(); }

  private:
    const std::shared_ptr<SharedSocket> listener_;
    const Peer client_;
    const Client who_;
    const std::shared_ptr<ResolvedNames> names_;
    FlowReadQueue<Datagram> reads_{true};
    mutable std::mutex mutex_;
    bool opened_ = false, writeClosed_ = false;
    std::chrono::steady_clock::time_point lastActivity_ = std::chrono::steady_clock::now();
};

// One accepted TCP connection. The flow owns the descriptor from construction on and closes it
// when both directions are closed, when the loop stops, or at the latest in its destructor. The
// loop and the provider use it from different threads, so each use of the descriptor in here
// happens under the mutex, where it can't be closed halfway.
class LinuxTCPFlow : public AppProxyTCPFlow {
  public:
    LinuxTCPFlow(int fd, Peer server, Client who, std::shared_ptr<ResolvedNames> names)
        : fd_(fd), server_(server), who_(std::move(who)), names_(std::move(names)) {}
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
    // Sends the whole buffer before completing, and keeps the mutex while doing so, which keeps
    // concurrent writes from mixing their bytes. Names are learned only if the length prefix
    // equals the rest of this one write: 0x01 0x00 announces 256 bytes, so the write must have
    // 258. Other data is sent without being learned.
    void write(Bytes data, FlowCompletion completion) override {
        std::optional<std::string> error;
        {
            std::lock_guard lock(mutex_);
            if (writeClosed_ || !opened_ || fd_ < 0) {
                error = "The flow is closed.";
            } else {
                // A framed reply (2-byte length first) teaches the names in it.
                if (data.size() >= 2 &&
                    static_cast<std::size_t>(data[0] << 8 | data[1]) == data.size() - 2)
                    learn(names_, who_.pid, data.data() + 2, data.size() - 2);
                std::size_t sent = 0;
                while (sent < data.size()) {
                    // A send may take only part of the data, so the loop goes on from where it
                    // stopped. MSG_NOSIGNAL turns a connection closed by the client into an error
                    // instead of a SIGPIPE, which by default ends the process.
                    ssize_t n = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
                    if (n < 0 && errno == EINTR) continue;
                    // This includes the send timeout set in onConnection; what was sent before it
                    // isn't taken back.
                    if (n <= 0) {
                        error = std::strerror(errno);
                        break;
                    }
                    sent += static_cast<std::size_t>(n);
                }
            }
        }
        if (completion) completion(std::move(error));
    }
    void closeRead() override {
        {
            std::lock_guard lock(mutex_);
            if (!readClosed_ && fd_ >= 0) shutdown(fd_, SHUT_RD);
            readClosed_ = true;
            closeIfDone();
        }
        // Done without the mutex, so that whatever the queue calls from here may use the flow
        // again.
        reads_.close();
    }
    void closeWrite() override {
        std::lock_guard lock(mutex_);
        // The client sees the end of the replies, but its own bytes can still be read until
        // closeRead.
        if (!writeClosed_ && fd_ >= 0) shutdown(fd_, SHUT_WR);
        writeClosed_ = true;
        closeIfDone();
    }

    /// The descriptor the loop should watch for the client's bytes; -1 when not reading.
    int readableFd() const {
        std::lock_guard lock(mutex_);
        // Before open the flow isn't watched, and the client's bytes wait in the kernel's socket
        // buffer.
        return (opened_ && !readClosed_ && !reads_.finished()) ? fd_ : -1;
    }
    bool finished() const {
        std::lock_guard lock(mutex_);
        // Unlike the UDP flow, the end of the client's bytes doesn't finish this one: a client may
        // close its sending side and still wait for the reply. Only the closed descriptor counts.
        return fd_ < 0;
    }
    /// From the loop: the socket is readable.
    void onReadable() {
        std::uint8_t buffer[16384];
        ssize_t n;
        {
            std::lock_guard lock(mutex_);
            // The provider may have closed the flow between poll and this call, so the state is
            // checked again under the mutex.
            if (fd_ < 0 || readClosed_) return;
            // The socket itself is blocking, which write relies on. MSG_DONTWAIT makes just this
            // read return at once, so one client can't hold up the loop thread.
            n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        }
        if (n <= 0) {
            reads_.end();  // the client closed its side (or failed)
        } else {
            reads_.push(Bytes(buffer, buffer + n));
        }
    }
    /// From the loop when the proxy stops.
    void end() { reads_.end(); }
    void closeSocket() {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    // The caller must already hold mutex_, which can't be locked twice by one thread.
    void closeIfDone() {
        if (readClosed_ && writeClosed_ && fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    int fd_;
    const Peer server_;
    const Client who_;
    const std::shared_ptr<ResolvedNames> names_;
    FlowReadQueue<Bytes> reads_{false};
    mutable std::mutex mutex_;
    bool opened_ = false, readClosed_ = false, writeClosed_ = false;
};

// Callback for one conntrack message. It takes the destination from the original direction, which
// still names the server as it was before the redirection, and writes it to the optional behind
// data. Without a usable address and port that optional stays as it was.
int parseOriginal(const nlmsghdr* message, void* data) {
    auto* out = static_cast<std::optional<Peer>*>(data);
    nf_conntrack* ct = nfct_new();
    if (!ct) return MNL_CB_OK;
    if (nfct_nlmsg_parse(message, ct) >= 0 && nfct_attr_is_set(ct, ATTR_ORIG_PORT_DST)) {
        Peer server;
        server.family = nfct_get_attr_u8(ct, ATTR_ORIG_L3PROTO);
        if (server.family == AF_INET && nfct_attr_is_set(ct, ATTR_ORIG_IPV4_DST)) {
            std::memcpy(server.address.data(), nfct_get_attr(ct, ATTR_ORIG_IPV4_DST), 4);
            server.port = ntohs(nfct_get_attr_u16(ct, ATTR_ORIG_PORT_DST));
            *out = server;
        } else if (server.family == AF_INET6 && nfct_attr_is_set(ct, ATTR_ORIG_IPV6_DST)) {
            std::memcpy(server.address.data(), nfct_get_attr(ct, ATTR_ORIG_IPV6_DST), 16);
            server.port = ntohs(nfct_get_attr_u16(ct, ATTR_ORIG_PORT_DST));
            *out = server;
        }
    }
    nfct_destroy(ct);
    // Also returned when nothing was found, so that libmnl goes on to the acknowledgement that
    // ends the answer.
    return MNL_CB_OK;
}

}  // namespace

/// Listeners, clients and the one thread that serves them.
class LinuxDNSProxyHost::Loop {
  public:
    // Keeps a reference to the options, so the host that owns them has to outlive the loop.
    Loop(const LinuxDNSProxyOptions& options, int netnsFd) : options_(options), netnsFd_(netnsFd) {}
    ~Loop() { stop(); }

    /// Opens the listeners (in the host's namespace); an error when IPv4 ones can't be had.
    std::optional<std::string> open() {
        std::optional<std::string> error;
        // setns changes the network namespace of the calling thread alone. A short-lived thread
        // therefore opens the listeners, and the caller's namespace stays as it was; the sockets
        // keep the one they were created in. The join makes error readable here.
        std::thread opener([&] {
            if (netnsFd_ >= 0) setns(netnsFd_, CLONE_NEWNET);
            error = openListeners();
        });
        opener.join();
        if (error) return error;
        wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread([this] {
            // The loop thread enters the namespace too, so the owner lookups it makes for new
            // flows run there.
            if (netnsFd_ >= 0) setns(netnsFd_, CLONE_NEWNET);
            run();
        });
        return std::nullopt;
    }

    void setProvider(DNSProxyProvider* provider) { provider_ = provider; }
    bool hasIPv6() const { return udp6_ != nullptr; }
    std::uint16_t udpPort() const { return udpPort_; }
    std::uint16_t tcpPort() const { return tcpPort_; }

    // Joins the thread first, since the collections below have no lock of their own. It must not
    // run on the loop thread, which would wait for itself, so not from inside handleNewFlow
    // either. A second call finds no thread, no flows and no descriptors, and does nothing.
    void stop() {
        if (thread_.joinable()) {
            std::uint64_t one = 1;
            if (::write(wakeFd_, &one, sizeof one) < 0) {
            }
            thread_.join();
        }
        for (auto& [key, flow] : udpFlows_) flow->end();
        udpFlows_.clear();
        for (auto& flow : tcpFlows_) {
            flow->end();
            // The provider may still hold the flow; from here on its writes fail with an error
            // instead of reaching a descriptor number that was given out again.
            flow->closeSocket();
        }
        tcpFlows_.clear();
        // This drops the loop's own reference. A UDP flow that the provider still holds keeps the
        // descriptor open until it is released.
        udp4_.reset();
        udp6_.reset();
        for (int* fd : {&tcp4_, &tcp6_, &wakeFd_})
            if (*fd >= 0) close(*fd), *fd = -1;
        if (conntrack_) mnl_socket_close(conntrack_), conntrack_ = nullptr;
    }

  private:
    std::optional<std::string> openListeners() {
        // One port for UDP and one for TCP, on both loopback addresses.
        auto bindTo = [](int family, int type, std::uint16_t port,
                         int* out) -> std::optional<std::string> {
            int fd = socket(family, type | SOCK_CLOEXEC, 0);
            if (fd < 0) return std::string("socket: ") + std::strerror(errno);
            int one = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
            Peer local;
            local.family = family;
            if (family == AF_INET) {
                local.address[0] = 127, local.address[3] = 1;
            } else {
                local.address[15] = 1;
            }
            local.port = port;
            socklen_t length;
            sockaddr_storage ss = local.toSockaddr(&length);
            if (bind(fd, reinterpret_cast<sockaddr*>(&ss), length) != 0 ||
                (type == SOCK_STREAM && listen(fd, 128) != 0)) {
                // Read before close, which may change errno.
                std::string why = std::strerror(errno);
                close(fd);
                return "binding the DNS listener: " + why;
            }
            *out = fd;
            return std::nullopt;
        };
        int u4 = -1, u6 = -1;
        // Port 0 lets the kernel choose a free port, which is then read back for the rules. Each
        // descriptor goes into a member as soon as it is bound, so a later error return leaves it
        // to stop to close.
        if (auto e = bindTo(AF_INET, SOCK_DGRAM, 0, &u4)) return e;
        udp4_ = std::make_shared<SharedSocket>(u4);
        udpPort_ = localPortOf(u4);
        if (auto e = bindTo(AF_INET, SOCK_STREAM, 0, &tcp4_)) return e;
        tcpPort_ = localPortOf(tcp4_);
        // IPv6 on the same ports where the namespace has ::1; without it IPv4 alone is served.
        if (!bindTo(AF_INET6, SOCK_DGRAM, udpPort_, &u6)) {
            udp6_ = std::make_shared<SharedSocket>(u6);
            // bindTo returns an error, so a true result means failure. UDP is then given up as
            // well, and hasIPv6 says no: IPv6 is served for both protocols or for neither.
            if (bindTo(AF_INET6, SOCK_STREAM, tcpPort_, &tcp6_)) udp6_.reset();
        }
        conntrack_ = mnl_socket_open(NETLINK_NETFILTER);
        if (!conntrack_ || mnl_socket_bind(conntrack_, 0, MNL_SOCKET_AUTOPID) < 0)
            return std::string("opening conntrack: ") + std::strerror(errno);
        // Bounds the wait for a conntrack answer to one second a read, because originalServer
        // waits on the loop thread.
        timeval timeout{1, 0};
        setsockopt(mnl_socket_get_fd(conntrack_), SOL_SOCKET, SO_RCVTIMEO, &timeout,
                   sizeof timeout);
        return std::nullopt;
    }

    static std::uint16_t localPortOf(int fd) {
        sockaddr_storage ss{};
        socklen_t length = sizeof ss;
        getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &length);
        return Peer::from(ss).port;
    }

    // Has to give the addresses that openListeners binds: the conntrack lookup and the loop check
    // both compare against it.
    Peer listenerPeer(int family, std::uint16_t port) const {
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

    /// The server a redirected UDP datagram from `client` was sent to, from its conntrack entry.
    std::optional<Peer> originalServer(const Peer& client) {
        if (!conntrack_) return std::nullopt;
        // Of the redirected connection only the reply side is fully known. If client port 5000
        // asked port 53 and the listener has port 40000, the original tuple is 5000 to 53 and the
        // reply tuple 40000 to 5000. Searching for the second finds the entry that holds the
        // first.
        Peer listener = listenerPeer(client.family, udpPort_);
        std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
        nlmsghdr* message = mnl_nlmsg_put_header(buffer.data());
        message->nlmsg_type = (NFNL_SUBSYS_CTNETLINK << 8) | IPCTNL_MSG_CT_GET;
        // NLM_F_ACK makes the kernel finish with an acknowledgement or an error, which is what
        // ends the receive loop below.
        message->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
        // A fresh number for each request; mnl_cb_run compares it and rejects an answer to an
        // earlier one.
        message->nlmsg_seq = ++sequence_;
        auto* header =
            static_cast<nfgenmsg*>(mnl_nlmsg_put_extra_header(message, sizeof(nfgenmsg)));
        header->nfgen_family = static_cast<std::uint8_t>(client.family);
        header->version = NFNETLINK_V0;
        header->res_id = 0;
        // Looked up by the reply tuple: from the listener back to the client.
        nlattr* tuple = mnl_attr_nest_start(message, CTA_TUPLE_REPLY);
        nlattr* ip = mnl_attr_nest_start(message, CTA_TUPLE_IP);
        if (client.family == AF_INET) {
            mnl_attr_put(message, CTA_IP_V4_SRC, 4, listener.address.data());
            mnl_attr_put(message, CTA_IP_V4_DST, 4, client.address.data());
        } else {
            mnl_attr_put(message, CTA_IP_V6_SRC, 16, listener.address.data());
            mnl_attr_put(message, CTA_IP_V6_DST, 16, client.address.data());
        }
        mnl_attr_nest_end(message, ip);
        nlattr* proto = mnl_attr_nest_start(message, CTA_TUPLE_PROTO);
        mnl_attr_put_u8(message, CTA_PROTO_NUM, IPPROTO_UDP);
        // Conntrack attributes carry ports in network byte order, while Peer keeps them in host
        // order.
        mnl_attr_put_u16(message, CTA_PROTO_SRC_PORT, htons(listener.port));
        mnl_attr_put_u16(message, CTA_PROTO_DST_PORT, htons(client.port));
        mnl_attr_nest_end(message, proto);
        mnl_attr_nest_end(message, tuple);
        std::optional<Peer> server;
        if (mnl_socket_sendto(conntrack_, message, message->nlmsg_len) < 0) return std::nullopt;
        const unsigned portid = mnl_socket_get_portid(conntrack_);
        while (true) {
            ssize_t n = mnl_socket_recvfrom(conntrack_, buffer.data(), buffer.size());
            // A timeout ends the wait as well; the result is then what has been parsed so far,
            // normally nothing.
            if (n <= 0) break;
            int r = mnl_cb_run(buffer.data(), n, sequence_, portid, parseOriginal, &server);
            if (r <= MNL_CB_STOP) break;  // the acknowledgement (or an error) ends the answer
        }
        return server;
    }

    /// A query that reached a listener directly (not redirected) names the listener itself;
    /// forwarding it would loop.
    bool isListener(const Peer& server) const {
        return server == listenerPeer(server.family, udpPort_) ||
               server == listenerPeer(server.family, tcpPort_);
    }

    // Takes one datagram and passes it to the client's flow, which is created on the first one.
    // The server is looked up for each datagram and travels with it, while the process is
    // identified once per flow.
    void onDatagram(const std::shared_ptr<SharedSocket>& listener) {
        // Larger than the biggest UDP payload, so no datagram is cut short.
        std::uint8_t buffer[65536];
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        ssize_t n = recvfrom(listener->fd, buffer, sizeof buffer, MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return;
        Peer client = Peer::from(from);
        std::optional<Peer> server = originalServer(client);
        // Without a known server there is nowhere to forward the query, so it is dropped.
        if (!server || isListener(*server)) return;
        auto it = udpFlows_.find(client);
        // A finished flow that sweep hasn't removed yet is replaced, so a client that sends again
        // from the same port gets a new one.
        if (it == udpFlows_.end() || it->second->finished()) {
            auto flow = std::make_shared<LinuxUDPFlow>(
                listener, client, identify(IPPROTO_UDP, client, *server), options_.resolvedNames);
            // Loaded once, so the pointer that is tested is the one that is called, even if stop
            // clears it in between.
            DNSProxyProvider* provider = provider_.load();
            if (!provider || !provider->handleNewFlow(flow)) return;  // refused: nothing answers
            it = udpFlows_.insert_or_assign(client, flow).first;
        }
        // Comes after handleNewFlow, so the provider knows the flow before its first datagram
        // arrives.
        it->second->push(Bytes(buffer, buffer + n), server->endpoint());
    }

    // For TCP the accepted socket itself knows the destination before the redirection, so no
    // conntrack request is needed. The early returns close the descriptor by hand; once the flow
    // is constructed, it does that.
    void onConnection(int listenerFd) {
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        int fd = accept4(listenerFd, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
        if (fd < 0) return;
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
        timeval timeout{5, 0};  // a client that stops reading can't hold the proxy for long
        // Write sends while it holds the flow's mutex, which the loop thread also takes. This
        // timeout bounds how long one send can keep the loop waiting.
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        auto flow = std::make_shared<LinuxTCPFlow>(
            fd, server, identify(IPPROTO_TCP, client, server), options_.resolvedNames);
        DNSProxyProvider* provider = provider_.load();
        if (!provider || !provider->handleNewFlow(flow)) return;  // the flow closes its socket
        tcpFlows_.push_back(flow);
    }

    // Drops flows that are done. With an idle timeout of 10 seconds and the clock at 100, a client
    // last heard at 89 is ended and one at 90 stays. TCP flows have no idle limit here: they go
    // when their descriptor is closed.
    void sweep() {
        auto limit = std::chrono::steady_clock::now() - options_.udpIdleTimeout;
        for (auto it = udpFlows_.begin(); it != udpFlows_.end();) {
            if (it->second->finished() || it->second->idleSince(limit)) {
                it->second->end();
                it = udpFlows_.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if(tcpFlows_, [](const auto& flow) { return flow->finished(); });
    }

    void run() {
        while (true) {
            // Built anew in each round because flows come and go. The order is fixed: wake
            // descriptor, IPv4 UDP, IPv4 TCP, then the IPv6 pair if there is one, then the TCP
            // clients. The index arithmetic after poll depends on it.
            std::vector<pollfd> fds = {
                {wakeFd_, POLLIN, 0}, {udp4_->fd, POLLIN, 0}, {tcp4_, POLLIN, 0}};
            if (udp6_) fds.push_back({udp6_->fd, POLLIN, 0});
            if (tcp6_ >= 0) fds.push_back({tcp6_, POLLIN, 0});
            std::size_t firstClient = fds.size();
            // A copy of the watched flows in poll order, so that entry firstClient + k belongs to
            // watched[k]. onConnection can add to tcpFlows_ before the clients are served, and
            // skipped flows have no entry, so tcpFlows_ can't be indexed instead.
            std::vector<std::shared_ptr<LinuxTCPFlow>> watched;
            for (const auto& flow : tcpFlows_) {
                int fd = flow->readableFd();
                if (fd < 0) continue;
                fds.push_back({fd, POLLIN, 0});
                watched.push_back(flow);
            }
            // The limit of one second lets sweep run without traffic, and lets the next round
            // notice flows that were opened on another thread.
            int ready = poll(fds.data(), fds.size(), 1000);
            // An interrupted poll isn't a failure: no events are set then, and the round goes on
            // to sweep.
            if (ready < 0 && errno != EINTR) return;
            if (fds[0].revents) return;
            if (ready > 0) {
                if (fds[1].revents) onDatagram(udp4_);
                if (fds[2].revents) onConnection(tcp4_);
                // With IPv6 the listeners are entries 3 and 4 and the clients start at 5; without
                // it the clients start at 3.
                std::size_t i = 3;
                if (udp6_ && fds[i++].revents) onDatagram(udp6_);
                if (tcp6_ >= 0 && fds[i++].revents) onConnection(tcp6_);
                for (std::size_t c = firstClient; c < fds.size(); ++c)
                    if (fds[c].revents) watched[c - firstClient]->onReadable();
            }
            sweep();
        }
    }

    const LinuxDNSProxyOptions& options_;
    const int netnsFd_;
    // Atomic because start and stop set it from their callers' threads while the loop reads it.
    // While it is null, new flows are refused.
    std::atomic<DNSProxyProvider*> provider_{nullptr};
    std::shared_ptr<SharedSocket> udp4_, udp6_;
    int tcp4_ = -1, tcp6_ = -1, wakeFd_ = -1;
    std::uint16_t udpPort_ = 0, tcpPort_ = 0;
    mnl_socket* conntrack_ = nullptr;
    unsigned sequence_ = 0;
    std::thread thread_;
    std::map<Peer, std::shared_ptr<LinuxUDPFlow>> udpFlows_;
    std::vector<std::shared_ptr<LinuxTCPFlow>> tcpFlows_;
};

LinuxDNSProxyHost::LinuxDNSProxyHost(LinuxDNSProxyOptions options) : options_(std::move(options)) {
    // Pins the namespace of the constructing thread, whichever thread calls start later. A failure
    // leaves a negative descriptor, which setUp reports.
    netnsFd_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
}

LinuxDNSProxyHost::~LinuxDNSProxyHost() {
    // Returns at once when nothing runs. It comes before the close because removing the rules
    // still needs the namespace descriptor.
    stop(0);
    if (netnsFd_ >= 0) close(netnsFd_);
}

std::uint16_t LinuxDNSProxyHost::udpPort() const {
    return loop_ ? loop_->udpPort() : 0;
}
std::uint16_t LinuxDNSProxyHost::tcpPort() const {
    return loop_ ? loop_->tcpPort() : 0;
}

// Opens the listeners first, since the rules need their port numbers. The loop stays local until
// both tables are set, so an early return destroys it along with its thread and sockets.
std::optional<std::string> LinuxDNSProxyHost::setUp() {
    if (netnsFd_ < 0) return std::string("The network namespace of the DNS proxy can't be opened.");
    auto loop = std::make_shared<Loop>(options_, netnsFd_);
    if (auto error = loop->open()) return error;
    char mark[16];
    // Written in hexadecimal: a mark of 26 becomes "0x1a".
    std::snprintf(mark, sizeof mark, "0x%x", options_.bypassMark);
    // The rules apply in order, so the RETURN for marked packets has to stay first. Behind the
    // redirections, marked queries to port 53 would be sent back into the proxy.
    auto plan = [&](std::uint16_t udp, std::uint16_t tcp) {
        return ChainPlan{
            "nat",
            options_.chain,
            {{"OUTPUT"}},
            {{"-m", "mark", "--mark", mark, "-j", "RETURN"},
             {"-p", "udp", "--dport", "53", "-j", "REDIRECT", "--to-ports", std::to_string(udp)},
             {"-p", "tcp", "--dport", "53", "-j", "REDIRECT", "--to-ports", std::to_string(tcp)}}};
    };
    if (auto error = installChain("iptables", plan(loop->udpPort(), loop->tcpPort()), netnsFd_))
        return error;
    // Without IPv6 listeners no IPv6 rules are set, as they would redirect to ports that nobody
    // serves.
    if (loop->hasIPv6()) {
        if (auto error =
                installChain("ip6tables", plan(loop->udpPort(), loop->tcpPort()), netnsFd_)) {
            removeChain("iptables", "nat", options_.chain, netnsFd_);
            return error;
        }
    }
    loop_ = std::move(loop);
    return std::nullopt;
}

// Removes the rules before the listeners close, so that new queries aren't redirected to a dead
// port. Callers hold controlMutex_. It also runs after a failed setUp, when loop_ is still empty.
void LinuxDNSProxyHost::tearDown() {
    removeChain("iptables", "nat", options_.chain, netnsFd_);
    removeChain("ip6tables", "nat", options_.chain, netnsFd_);
    if (loop_) loop_->stop();
    loop_.reset();
}

void LinuxDNSProxyHost::start(DNSProxyProvider& provider, FlowCompletion completion) {
    std::unique_lock control(controlMutex_);
    if (provider_) {
        // Released first, so that the completion may call start or stop itself.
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
    // startProxy may call back before it returns, and the callback locks controlMutex_ on failure;
    // holding it here would deadlock.
    control.unlock();
    // The callback captures this, so the host has to outlive it. On failure it joins the loop
    // thread through tearDown and must not run on that thread.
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
    DNSProxyProvider* provider;
    {
        std::lock_guard control(controlMutex_);
        // Taking the pointer out under the lock lets one caller do the stopping; a second finds
        // null and returns.
        provider = std::exchange(provider_, nullptr);
        if (!provider) return;
        if (loop_) loop_->setProvider(nullptr);
    }
    // Called without the lock and before tearDown, so the provider can still write to its flows
    // while it stops. The empty completion means that stop doesn't wait for more than this call to
    // return.
    provider->stopProxy(reason, [] {});
    std::lock_guard control(controlMutex_);
    tearDown();
}

}  // namespace velmora::platform
