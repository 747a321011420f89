#include "platform/flows/netfilter/NetfilterContentFilter.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_compat.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <linux/netfilter/nfnetlink_queue.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libnetfilter_conntrack/libnetfilter_conntrack.h>
#include <libnetfilter_queue/libnetfilter_queue.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/flows/netfilter/ConntrackRequest.hpp"
#include "platform/base/Logger.hpp"
#include "platform/flows/netfilter/NetfilterCommands.hpp"
#include "platform/flows/netfilter/QueuedConntrack.hpp"
#include "platform/flows/netfilter/SocketCreationHook.hpp"
#include "platform/flows/netfilter/SocketOwnerCache.hpp"
#include "platform/flows/netfilter/SocketOwners.hpp"

namespace velmora {

/// A connection between its first packet and its final verdict.
struct NetfilterContentFilterHost::Held {
    FilterFlow flow;
    PacketTuple tuple;     // as the packets show it (after any address rewriting)
    PacketTuple original;  // conntrack's original tuple, which its end event names
    std::optional<std::uint32_t> conntrackId;  // conntrack's id of the entry, when given
    bool inbound = false;
    bool paused = false;
    std::vector<PacketRef> packetIds;                  // the first packet and any retransmissions
    std::optional<FilterNewFlowVerdict> earlyVerdict;  // a resumption that beat the pause
    std::optional<SocketOwner> owner;        // found by the reader, for a worker to decide with
    std::optional<std::uint32_t> socketUid;  // the sending socket's user, as the queue told it
};

/// A held packet: the queue it waits in (retransmissions may come on another) and its id there.
struct NetfilterContentFilterHost::PacketRef {
    Queue* queue = nullptr;
    std::uint32_t id = 0;
};

/// One of the queues. Made with the host and kept until its end, so a verdict racing a stop
/// never meets a queue that is gone; its socket is open while the filter runs.
struct NetfilterContentFilterHost::Queue {
    std::uint16_t number = 0;
    std::mutex sendMutex;  // verdicts from several threads on the one socket
    mnl_socket* socket = nullptr;
    // Packets read from the queue that have had no verdict yet (guarded by sendMutex): when a
    // reader's batch holds the verdicts of all of them, one batch verdict can serve.
    std::size_t waiting = 0;
    std::atomic<std::size_t> read{0};  // all it read, for packetsRead()
};

/// The verdicts a reader gives to the packets it read at one wake-up: sent together, in one
/// message per packet in one send (or one batch verdict where that is the same), once it has
/// handled them all.
struct NetfilterContentFilterHost::VerdictBatch {
    const NetfilterContentFilterHost* host = nullptr;
    Queue* queue = nullptr;
    alignas(nlmsghdr) char buffer[16384];
    std::size_t used = 0;
    std::size_t count = 0;
    bool allAccept = true;  // plain accepts, without marks
    std::uint32_t lastId = 0;
    // Accepted flows to track once their verdicts are sent (conntrack holds the connection
    // only then).
    std::vector<std::shared_ptr<Held>> toTrack;
};

thread_local NetfilterContentFilterHost::VerdictBatch* NetfilterContentFilterHost::readerBatch_ =
    nullptr;

namespace {

constexpr std::chrono::minutes kLossLogInterval{1};

/// Room one verdict message takes at most (its header, the verdict and a mark).
constexpr std::size_t kVerdictBytes = 128;

std::string errorText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

/// Runs `job` on a fresh thread that has joined the network namespace `netnsFd`.
template <typename Job>
void inNamespace(int netnsFd, Job job) {
    std::thread worker([&] {
        if (netnsFd >= 0) setns(netnsFd, CLONE_NEWNET);
        job();
    });
    worker.join();
}

/// Sends a netfilter request that asks for an acknowledgement and waits for it.
std::optional<std::string> request(mnl_socket* socket, nlmsghdr* message, const char* what) {
    static std::atomic<unsigned> sequence{1};
    message->nlmsg_flags |= NLM_F_ACK;
    message->nlmsg_seq = sequence++;
    if (mnl_socket_sendto(socket, message, message->nlmsg_len) < 0) return errorText(what);
    std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
    ssize_t n = mnl_socket_recvfrom(socket, buffer.data(), buffer.size());
    if (n < 0) return errorText(what);
    if (mnl_cb_run(buffer.data(), n, message->nlmsg_seq, mnl_socket_get_portid(socket), nullptr,
                   nullptr) < 0)
        return errorText(what);
    return std::nullopt;
}

std::optional<PacketTuple> originalTuple(nf_conntrack* ct) {
    if (!nfct_attr_is_set(ct, ATTR_ORIG_L3PROTO) || !nfct_attr_is_set(ct, ATTR_ORIG_L4PROTO))
        return std::nullopt;
    PacketTuple t;
    t.family = nfct_get_attr_u8(ct, ATTR_ORIG_L3PROTO);
    t.protocol = nfct_get_attr_u8(ct, ATTR_ORIG_L4PROTO);
    if (t.protocol != IPPROTO_TCP && t.protocol != IPPROTO_UDP) return std::nullopt;
    if (t.family == AF_INET && nfct_attr_is_set(ct, ATTR_ORIG_IPV4_SRC)) {
        std::memcpy(t.source.data(), nfct_get_attr(ct, ATTR_ORIG_IPV4_SRC), 4);
        std::memcpy(t.destination.data(), nfct_get_attr(ct, ATTR_ORIG_IPV4_DST), 4);
    } else if (t.family == AF_INET6 && nfct_attr_is_set(ct, ATTR_ORIG_IPV6_SRC)) {
        std::memcpy(t.source.data(), nfct_get_attr(ct, ATTR_ORIG_IPV6_SRC), 16);
        std::memcpy(t.destination.data(), nfct_get_attr(ct, ATTR_ORIG_IPV6_DST), 16);
    } else {
        return std::nullopt;
    }
    t.sourcePort = ntohs(nfct_get_attr_u16(ct, ATTR_ORIG_PORT_SRC));
    t.destinationPort = ntohs(nfct_get_attr_u16(ct, ATTR_ORIG_PORT_DST));
    return t;
}

struct QueuedPacket {
    std::uint32_t id = 0;
    int hook = 0;
    const std::uint8_t* payload = nullptr;
    std::size_t length = 0;
    std::optional<PacketTuple> original;
    std::optional<std::uint32_t> conntrackId;
    std::optional<std::uint32_t> socketUid;  // the sending socket's user, for local packets
};

int parseQueued(const nlmsghdr* message, void* data) {
    nlattr* attr[NFQA_MAX + 1] = {};
    if (nfq_nlmsg_parse(message, attr) < 0 || !attr[NFQA_PACKET_HDR]) return MNL_CB_OK;
    auto* header = static_cast<nfqnl_msg_packet_hdr*>(mnl_attr_get_payload(attr[NFQA_PACKET_HDR]));
    QueuedPacket packet;
    packet.id = ntohl(header->packet_id);
    packet.hook = header->hook;
    if (attr[NFQA_PAYLOAD]) {
        packet.payload = static_cast<const std::uint8_t*>(mnl_attr_get_payload(attr[NFQA_PAYLOAD]));
        packet.length = mnl_attr_get_payload_len(attr[NFQA_PAYLOAD]);
    }
    if (attr[NFQA_UID]) packet.socketUid = ntohl(mnl_attr_get_u32(attr[NFQA_UID]));
    if (attr[NFQA_CT]) {
        QueuedConntrack ct = readQueuedConntrack(attr[NFQA_CT]);
        packet.original = ct.original;
        packet.conntrackId = ct.id;
    }
    static_cast<std::vector<QueuedPacket>*>(data)->push_back(packet);
    return MNL_CB_OK;
}

/// The reply tuple read backwards, when it differs from the original one (nat rewrote it).
std::optional<PacketTuple> rewrittenTuple(nf_conntrack* ct, const PacketTuple& original) {
    PacketTuple t = original;
    if (t.family == AF_INET && nfct_attr_is_set(ct, ATTR_REPL_IPV4_SRC) &&
        nfct_attr_is_set(ct, ATTR_REPL_IPV4_DST)) {
        std::memcpy(t.source.data(), nfct_get_attr(ct, ATTR_REPL_IPV4_DST), 4);
        std::memcpy(t.destination.data(), nfct_get_attr(ct, ATTR_REPL_IPV4_SRC), 4);
    } else if (t.family == AF_INET6 && nfct_attr_is_set(ct, ATTR_REPL_IPV6_SRC) &&
               nfct_attr_is_set(ct, ATTR_REPL_IPV6_DST)) {
        std::memcpy(t.source.data(), nfct_get_attr(ct, ATTR_REPL_IPV6_DST), 16);
        std::memcpy(t.destination.data(), nfct_get_attr(ct, ATTR_REPL_IPV6_SRC), 16);
    } else {
        return std::nullopt;
    }
    if (!nfct_attr_is_set(ct, ATTR_REPL_PORT_SRC) || !nfct_attr_is_set(ct, ATTR_REPL_PORT_DST))
        return std::nullopt;
    t.sourcePort = ntohs(nfct_get_attr_u16(ct, ATTR_REPL_PORT_DST));
    t.destinationPort = ntohs(nfct_get_attr_u16(ct, ATTR_REPL_PORT_SRC));
    if (t == original) return std::nullopt;
    return t;
}

int parseConntrackEvent(const nlmsghdr* message, void* data) {
    nf_conntrack* ct = nfct_new();
    if (!ct) return MNL_CB_OK;
    if (nfct_nlmsg_parse(message, ct) >= 0) {
        if (auto tuple = originalTuple(ct)) {
            ConnectionCounters ended{*tuple, 0, 0, rewrittenTuple(ct, *tuple)};
            if (nfct_attr_is_set(ct, ATTR_ORIG_COUNTER_BYTES))
                ended.originalBytes = nfct_get_attr_u64(ct, ATTR_ORIG_COUNTER_BYTES);
            if (nfct_attr_is_set(ct, ATTR_REPL_COUNTER_BYTES))
                ended.replyBytes = nfct_get_attr_u64(ct, ATTR_REPL_COUNTER_BYTES);
            if (nfct_attr_is_set(ct, ATTR_ID)) ended.id = nfct_get_attr_u32(ct, ATTR_ID);
            if (nfct_attr_is_set(ct, ATTR_TIMESTAMP_START))
                ended.started = nfct_get_attr_u64(ct, ATTR_TIMESTAMP_START);
            static_cast<std::vector<ConnectionCounters>*>(data)->push_back(ended);
        }
    }
    nfct_destroy(ct);
    return MNL_CB_OK;
}

/// Lets the other hardware thread of the core run while this one waits in a loop.
inline void relaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

/// How a receiving thread waits between messages.
struct ReceivePacing {
    /// After a message the thread sleeps this long (still woken by a stop), then reads all that
    /// came meanwhile: a steady stream is read in batches, and the kernel, finding nobody
    /// waiting on the socket, has no thread to wake per message.
    std::chrono::milliseconds gather{0};
    /// Called once the messages of a run of reads have all been handed to `handle`, so that
    /// what they carry can be passed on together.
    std::function<void()> drained;
};

/// Receives netlink messages on `fd` and hands each batch to `handle` until `wakeFd` fires or
/// the socket fails. Lost messages (ENOBUFS) are skipped after telling `lost`. With an interval,
/// `tick` runs about that often in between.
template <typename Handle, typename Tick, typename Lost>
void receiveUntilWoken(int fd, int wakeFd, std::size_t bufferSize, Handle handle,
                       std::chrono::milliseconds interval, Tick tick, Lost lost,
                       ReceivePacing pacing = {}) {
    using Clock = std::chrono::steady_clock;
    std::vector<char> buffer(bufferSize);
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const bool ticking = interval.count() > 0;
    Clock::time_point next = Clock::now() + interval;
    auto untilNextTick = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        return static_cast<int>(std::max<std::int64_t>(0, left.count()));
    };
    // Reads in a row without waiting, after a gathering sleep; bounded so that ticks and stops
    // are still seen under a flood, which is then read on without sleeping.
    constexpr int kDrainReads = 4096;
    int drainLeft = 0;
    bool flooded = false;
    while (true) {
        const int timeout = ticking ? untilNextTick() : -1;
        if (drainLeft > 0) {
            ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0) {
                handle(buffer.data(), n);
                flooded = --drainLeft == 0;
                if (flooded && pacing.drained) pacing.drained();
                continue;
            }
            drainLeft = 0;
            if (pacing.drained) pacing.drained();
            if (n < 0 && errno == ENOBUFS) lost();
            // Nothing more for now: wait on the socket again, below.
        }
        int ready = poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (ticking && Clock::now() >= next) {
            tick();
            next = Clock::now() + interval;
        }
        if (!(fds[0].revents & (POLLIN | POLLERR))) continue;  // an error: a loss, say
        ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == ENOBUFS) lost();
            if (errno == EINTR || errno == EAGAIN || errno == ENOBUFS) continue;
            return;
        }
        handle(buffer.data(), n);
        if (pacing.gather.count() == 0 && pacing.drained) pacing.drained();
        if (pacing.gather.count() > 0) {
            int sleep = flooded ? 0 : static_cast<int>(pacing.gather.count());
            if (ticking) sleep = std::min(sleep, untilNextTick());
            pollfd stop = {wakeFd, POLLIN, 0};
            if (poll(&stop, 1, sleep) > 0) return;
            drainLeft = kDrainReads;
            flooded = false;
        }
    }
}

/// How long at most a queue's reader keeps polling its socket, without sleeping, after packets
/// that came in a stream (within this long of its last wait). A thread that blocks is woken by
/// the kernel when the next packet is queued, and on a virtual machine waking an idle CPU
/// costs tens of microseconds: a steady stream of new connections (an app opening one after
/// another) then does not pay it each time. A lone connection, or the first of a stream, costs
/// no spin at all.
constexpr std::chrono::microseconds kReaderSpin{100};

/// Messages a reader takes from its queue at one wake-up, and the room for each (a queued
/// packet's message holds at most 128 bytes of the packet and some hundred of attributes).
constexpr unsigned kReadSlots = 32;
constexpr std::size_t kSlotBytes = 8192;

/// A reader's receive buffers, made once.
struct QueueReads {
    QueueReads() : data(kReadSlots * kSlotBytes) {
        for (unsigned i = 0; i < kReadSlots; ++i) {
            slots[i] = {slot(i), kSlotBytes};
            headers[i] = {};
            headers[i].msg_hdr.msg_iov = &slots[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
    }
    char* slot(unsigned i) { return data.data() + i * kSlotBytes; }

    std::vector<char> data;
    iovec slots[kReadSlots];
    mmsghdr headers[kReadSlots];
};

/// How long the conntrack event reader lets end events gather before it reads them. Every
/// connection ends with one; a thread woken for each would cost the closing app the wake-up of
/// an idle CPU (tens of microseconds on a virtual machine). Byte reports come this much later;
/// the event buffer holds far more than this many milliseconds of events.
constexpr std::chrono::milliseconds kEventGather{10};

/// Sets the receive buffer of `fd`: beyond the system's limit where the process may
/// (CAP_NET_ADMIN), else up to it.
void setReceiveBuffer(int fd, int bytes) {
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) < 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

/// Doubles the receive buffer of `fd`, up to a bound.
void enlargeReceiveBuffer(int fd) {
    constexpr int kLargest = 64 << 20;
    int current = 0;
    socklen_t length = sizeof current;
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &current, &length) < 0) return;
    // The kernel reports twice the size asked for (its bookkeeping share), and doubles again
    // what it is given.
    if (current / 2 >= kLargest) return;
    setReceiveBuffer(fd, std::min(current, kLargest));
}

/// Every connection conntrack holds in this namespace, with its byte counters; none when the
/// listing could not be read to its end.
std::optional<std::vector<ConnectionCounters>> dumpConnections() {
    std::vector<ConnectionCounters> all;
    bool complete = false;
    mnl_socket* socket = mnl_socket_open(NETLINK_NETFILTER);
    if (!socket) return std::nullopt;
    if (mnl_socket_bind(socket, 0, MNL_SOCKET_AUTOPID) == 0) {
        std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE * 4);
        nlmsghdr* message = mnl_nlmsg_put_header(buffer.data());
        message->nlmsg_type = (NFNL_SUBSYS_CTNETLINK << 8) | IPCTNL_MSG_CT_GET;
        message->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        message->nlmsg_seq = 1;
        auto* header =
            static_cast<nfgenmsg*>(mnl_nlmsg_put_extra_header(message, sizeof(nfgenmsg)));
        header->nfgen_family = AF_UNSPEC;
        header->version = NFNETLINK_V0;
        header->res_id = 0;
        struct timeval timeout {
            1, 0
        };
        setsockopt(mnl_socket_get_fd(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (mnl_socket_sendto(socket, message, message->nlmsg_len) >= 0) {
            const unsigned portid = mnl_socket_get_portid(socket);
            while (true) {
                ssize_t n = mnl_socket_recvfrom(socket, buffer.data(), buffer.size());
                if (n <= 0) break;
                int run = mnl_cb_run(buffer.data(), n, 1, portid, parseConntrackEvent, &all);
                if (run <= MNL_CB_STOP) {
                    complete = run == MNL_CB_STOP;  // the end of the listing, not an error
                    break;
                }
            }
        }
    }
    mnl_socket_close(socket);
    if (!complete) return std::nullopt;
    return all;
}

/// A conntrack netlink socket of the calling thread's namespace, for single requests.
mnl_socket* openConntrackRequests() {
    mnl_socket* socket = mnl_socket_open(NETLINK_NETFILTER);
    if (!socket) return nullptr;
    if (mnl_socket_bind(socket, 0, MNL_SOCKET_AUTOPID) < 0) {
        mnl_socket_close(socket);
        return nullptr;
    }
    struct timeval timeout {
        1, 0
    };
    setsockopt(mnl_socket_get_fd(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return socket;
}

/// The deciding threads' own request socket, kept for their lifetime (a socket per lookup
/// would cost more than the lookup).
thread_local mnl_socket* threadRequests = nullptr;

struct ThreadRequests {
    ThreadRequests() { threadRequests = openConntrackRequests(); }
    ~ThreadRequests() {
        if (threadRequests) mnl_socket_close(threadRequests);
        threadRequests = nullptr;
    }
};

/// The entry conntrack holds for the connection whose packets show `tuple`: looked up as its
/// original tuple, else (a nat rule rewrote its destination) as its reply tuple read backwards.
/// Its id tells this connection from an earlier one on the same tuple. None when conntrack
/// holds no such entry.
std::optional<ConnectionCounters> lookUpConnection(const PacketTuple& t) {
    mnl_socket* socket = threadRequests ? threadRequests : openConntrackRequests();
    if (!socket) return std::nullopt;
    static std::atomic<unsigned> sequence{1};
    std::vector<ConnectionCounters> found;
    alignas(nlmsghdr) char buffer[MNL_SOCKET_BUFFER_SIZE];  // on the reader's path: no allocation
    for (int direction : {CTA_TUPLE_ORIG, CTA_TUPLE_REPLY}) {
        const bool reply = direction == CTA_TUPLE_REPLY;
        // That direction's packets: the reply runs from the destination back to the source.
        PacketTuple asked = t;
        if (reply) {
            std::swap(asked.source, asked.destination);
            std::swap(asked.sourcePort, asked.destinationPort);
        }
        const unsigned seq = sequence++;
        // The entry or an error: one answer.
        nlmsghdr* message = putConntrackGet(buffer, direction, asked, NLM_F_REQUEST, seq);
        if (mnl_socket_sendto(socket, message, message->nlmsg_len) < 0) break;
        bool answered = false;
        while (!answered) {
            ssize_t n = mnl_socket_recvfrom(socket, buffer, sizeof buffer);
            if (n <= 0) break;
            // Answers to earlier requests that timed out are passed over.
            int left = static_cast<int>(n);
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); mnl_nlmsg_ok(h, left);
                 h = mnl_nlmsg_next(h, &left)) {
                if (h->nlmsg_seq != seq) continue;
                answered = true;
                if (h->nlmsg_type != NLMSG_ERROR) parseConntrackEvent(h, &found);
                break;
            }
        }
        if (!answered || !found.empty()) break;
    }
    if (socket != threadRequests) mnl_socket_close(socket);
    if (found.empty()) return std::nullopt;
    return found.front();
}

/// Which protocols each direction queues, from the settings; an error for what netfilter
/// rules here cannot express.
struct QueuePlan {
    bool out[2] = {false, false};  // tcp, udp
    bool in[2] = {false, false};
};

/// The owner of the socket behind a queued packet, asked through the thread's own socket.
SocketOwner ownerOf(const PacketTuple& t, bool inbound, SockDiagSocket& socket) {
    SocketOwnerCache& cache = SocketOwnerCache::shared();
    if (inbound)
        return findSocketOwner(t.family, t.protocol, t.destination, t.destinationPort, t.source,
                               t.sourcePort, cache, &socket);
    return findSocketOwner(t.family, t.protocol, t.source, t.sourcePort, t.destination,
                           t.destinationPort, cache, &socket);
}

/// The same, when it needs no walk of /proc. The first packet of an outbound TCP connection is
/// told by the record of its connect where there is one, without asking sock_diag.
std::optional<SocketOwner> knownOwnerOf(const PacketTuple& t, bool inbound, bool connecting,
                                        std::optional<std::uint32_t> socketUid,
                                        std::uint64_t netnsCookie, SockDiagSocket& socket) {
    SocketOwnerCache& cache = SocketOwnerCache::shared();
    if (!inbound && connecting && socketUid && netnsCookie != 0) {
        if (auto owner =
                findConnectingSocketOwner(netnsCookie, t.family, t.source, t.sourcePort,
                                          t.destination, t.destinationPort, *socketUid, cache))
            return owner;
    }
    if (inbound)
        return findSocketOwnerQuickly(t.family, t.protocol, t.destination, t.destinationPort,
                                      t.source, t.sourcePort, cache, &socket);
    return findSocketOwnerQuickly(t.family, t.protocol, t.source, t.sourcePort, t.destination,
                                  t.destinationPort, cache, &socket);
}

/// Opens, binds and sets up the socket of queue `number` into `socket` (left open on an error,
/// for the caller to close with the others).
std::optional<std::string> openQueue(std::uint16_t number, mnl_socket*& socket) {
    socket = mnl_socket_open(NETLINK_NETFILTER);
    if (!socket) return errorText("opening the netfilter queue socket");
    if (mnl_socket_bind(socket, 0, MNL_SOCKET_AUTOPID) < 0) {
        mnl_socket_close(socket);
        socket = nullptr;
        return errorText("opening the netfilter queue socket");
    }
    int one = 1;
    mnl_socket_setsockopt(socket, NETLINK_NO_ENOBUFS, &one, sizeof one);
    int bufferSize = 4 << 20;
    setsockopt(mnl_socket_get_fd(socket), SOL_SOCKET, SO_RCVBUFFORCE, &bufferSize,
               sizeof bufferSize);
    struct timeval timeout {
        2, 0
    };
    setsockopt(mnl_socket_get_fd(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    alignas(nlmsghdr) char buffer[512];
    nlmsghdr* message = nfq_nlmsg_put(buffer, NFQNL_MSG_CONFIG, number);
    nfq_nlmsg_cfg_put_cmd(message, AF_INET, NFQNL_CFG_CMD_BIND);
    if (auto error = request(socket, message, "binding the netfilter queue")) return error;
    // Fail open: when the queue is full the kernel lets packets pass rather than drop them.
    // The connection's own tuple comes along where the kernel can attach it (not every
    // kernel has the conntrack glue); without it the packet's tuple stands in.
    std::optional<std::string> error;
    for (bool withConntrack : {true, false}) {
        message = nfq_nlmsg_put(buffer, NFQNL_MSG_CONFIG, number);
        nfq_nlmsg_cfg_put_params(message, NFQNL_COPY_PACKET, 128);
        nfq_nlmsg_cfg_put_qmaxlen(message, 8192);
        // The sending socket's user comes along too, for owners told without sock_diag.
        std::uint32_t flags = NFQA_CFG_F_FAIL_OPEN | NFQA_CFG_F_GSO | NFQA_CFG_F_UID_GID;
        if (withConntrack) flags |= NFQA_CFG_F_CONNTRACK;
        mnl_attr_put_u32(message, NFQA_CFG_FLAGS, htonl(flags));
        mnl_attr_put_u32(message, NFQA_CFG_MASK, htonl(flags));
        error = request(socket, message, "configuring the netfilter queue");
        if (!error || !withConntrack || errno != EOPNOTSUPP) break;
    }
    return error;
}

std::optional<std::string> planQueues(const FilterSettings& settings, QueuePlan& plan) {
    if (settings.defaultAction != FilterRuleAction::allow)
        return std::string("Only an allow default action is supported by the netfilter filter.");
    for (const FilterRule& rule : settings.rules) {
        const NetworkRule& n = rule.networkRule;
        if (n.remoteNetwork || n.localNetwork || n.remotePrefix != 0 || n.localPrefix != 0)
            return std::string(
                "Filter rules limited to networks aren't supported by the netfilter filter.");
        if (rule.action == FilterRuleAction::allow) continue;  // allowed anyway
        if (rule.action != FilterRuleAction::filterData)
            return std::string("Drop rules aren't supported by the netfilter filter.");
        for (int p = 0; p < 2; ++p) {
            bool proto = n.protocol == NetworkRuleProtocol::any ||
                         (p == 0 && n.protocol == NetworkRuleProtocol::tcp) ||
                         (p == 1 && n.protocol == NetworkRuleProtocol::udp);
            if (!proto) continue;
            if (n.direction != NetworkRuleDirection::inbound) plan.out[p] = true;
            if (n.direction != NetworkRuleDirection::outbound) plan.in[p] = true;
        }
    }
    return std::nullopt;
}

}  // namespace

NetfilterContentFilterHost::NetfilterContentFilterHost(NetfilterFilterOptions options)
    : options_(std::move(options)), ownPid_(getpid()) {
    netnsFd_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const unsigned count = std::clamp<unsigned>(options_.queueCount, 1, 16);
    for (unsigned i = 0; i < count && options_.queueNumber + i <= 0xffff; ++i) {
        queues_.push_back(std::make_unique<Queue>());
        queues_.back()->number = static_cast<std::uint16_t>(options_.queueNumber + i);
    }
}

NetfilterContentFilterHost::~NetfilterContentFilterHost() {
    detach();
    teardown();
    if (wakeFd_ >= 0) close(wakeFd_);
    if (netnsFd_ >= 0) close(netnsFd_);
}

std::size_t NetfilterContentFilterHost::heldCount() const {
    std::lock_guard lock(mutex_);
    return heldById_.size();
}

std::vector<std::size_t> NetfilterContentFilterHost::packetsRead() const {
    std::vector<std::size_t> counts;
    for (const std::unique_ptr<Queue>& queue : queues_) counts.push_back(queue->read.load());
    return counts;
}

std::optional<std::string> NetfilterContentFilterHost::openSockets() {
    std::optional<std::string> error;
    inNamespace(netnsFd_, [&] {
        // Byte counts need conntrack accounting, switched on before the connections start.
        {
            std::ofstream acct("/proc/sys/net/netfilter/nf_conntrack_acct");
            if (acct) acct << "1\n";
            if (!acct) {
                error = "Connection byte counting (nf_conntrack_acct) can't be switched on.";
                return;
            }
        }
        // Start times tell a new connection from an ended one on the same tuple whose entry
        // the kernel made anew with the same id. Without them ids alone serve.
        std::ofstream("/proc/sys/net/netfilter/nf_conntrack_timestamp") << "1\n";
        netnsCookie_ = currentNetnsCookie();
        // Every queue is bound before any rule names it, so no packet passes unseen.
        for (const std::unique_ptr<Queue>& queue : queues_)
            if ((error = openQueue(queue->number, queue->socket))) return;

        conntrack_ = mnl_socket_open(NETLINK_NETFILTER);
        if (!conntrack_ ||
            mnl_socket_bind(conntrack_, NF_NETLINK_CONNTRACK_DESTROY, MNL_SOCKET_AUTOPID) < 0) {
            error = errorText("subscribing to conntrack events");
            return;
        }
        setReceiveBuffer(mnl_socket_get_fd(conntrack_), options_.eventBufferBytes);
    });
    if (error) closeSockets();
    return error;
}

void NetfilterContentFilterHost::closeSockets() {
    for (const std::unique_ptr<Queue>& queue : queues_) {
        std::lock_guard lock(queue->sendMutex);
        if (!queue->socket) continue;
        alignas(nlmsghdr) char buffer[256];
        nlmsghdr* message = nfq_nlmsg_put(buffer, NFQNL_MSG_CONFIG, queue->number);
        nfq_nlmsg_cfg_put_cmd(message, AF_INET, NFQNL_CFG_CMD_UNBIND);
        mnl_socket_sendto(queue->socket, message, message->nlmsg_len);
        mnl_socket_close(queue->socket);
        queue->socket = nullptr;
        queue->waiting = 0;
    }
    if (conntrack_) {
        mnl_socket_close(conntrack_);
        conntrack_ = nullptr;
    }
}

void NetfilterContentFilterHost::removeRules() {
    for (const char* tool : {"iptables", "ip6tables"}) {
        removeChain(tool, "filter", options_.chainPrefix + "_OUT", netnsFd_);
        removeChain(tool, "filter", options_.chainPrefix + "_IN", netnsFd_);
    }
}

void NetfilterContentFilterHost::applySettings(const FilterSettings& settings,
                                               FilterCompletion completion) {
    QueuePlan plan;
    std::optional<std::string> error = planQueues(settings, plan);
    if (!error && (netnsFd_ < 0 || wakeFd_ < 0))
        error = "The network namespace of the filter can't be opened.";
    if (!error) {
        std::lock_guard control(controlMutex_);
        if (!running_) {
            error = openSockets();
            if (!error) {
                // New sockets' owners from the kernel as they are made, where it allows.
                creationHook_ = SocketCreationHook::acquireShared();
                accounting_.clear();  // nothing left over from a stop racing a late verdict
                running_ = true;
                for (const std::unique_ptr<Queue>& queue : queues_)
                    threads_.emplace_back([this, q = queue.get()] { readerLoop(*q); });
                threads_.emplace_back([this] { conntrackLoop(); });
                for (std::size_t i = 0; i < std::max<std::size_t>(1, options_.workers); ++i)
                    threads_.emplace_back([this] { workerLoop(); });
            }
        }
        if (!error) {
            // Several queues: each packet goes to the one of the CPU that sends it, so
            // connections opened on several CPUs are read on several threads. Queue bypass lets
            // traffic pass only while no reader is bound (the filter is not running).
            std::vector<std::string> target = {"-j", "NFQUEUE"};
            const std::string first = std::to_string(queues_.front()->number);
            if (queues_.size() == 1) {
                target.insert(target.end(), {"--queue-num", first});
            } else {
                target.insert(target.end(), {"--queue-balance",
                                             first + ":" + std::to_string(queues_.back()->number),
                                             "--queue-cpu-fanout"});
            }
            target.push_back("--queue-bypass");
            const char* protocols[2] = {"tcp", "udp"};
            auto queueRules = [&](const bool(&which)[2]) {
                std::vector<std::vector<std::string>> rules;
                for (int p = 0; p < 2; ++p) {
                    if (!which[p]) continue;
                    rules.push_back({"-p", protocols[p]});
                    rules.back().insert(rules.back().end(), target.begin(), target.end());
                }
                return rules;
            };
            std::vector<std::string> bypass = {"-m", "mark",  "--mark", hex(options_.bypassMark),
                                               "-j", "RETURN"};
            // Only a connection's first packet enters our chains (every rule in them is about
            // new connections): the packets of running ones pass after one match.
            const std::vector<std::string> fresh = {"-m", "conntrack", "--ctstate", "NEW"};
            std::vector<std::string> outJump = {"OUTPUT"};
            outJump.insert(outJump.end(), fresh.begin(), fresh.end());
            std::vector<std::string> inJump = {"INPUT", "!", "-i", "lo"};
            inJump.insert(inJump.end(), fresh.begin(), fresh.end());
            ChainPlan out{"filter", options_.chainPrefix + "_OUT", {outJump}, {bypass}};
            out.rules.push_back({"-p", "tcp", "-m", "mark", "--mark", hex(options_.rejectMark),
                                 "-j", "REJECT", "--reject-with", "tcp-reset"});
            out.rules.push_back({"-m", "mark", "--mark", hex(options_.rejectMark), "-j", "REJECT"});
            for (auto& rule : queueRules(plan.out)) out.rules.push_back(rule);
            // Loopback traffic is seen once, on its way out.
            ChainPlan in{"filter", options_.chainPrefix + "_IN", {inJump}, {bypass}};
            for (auto& rule : queueRules(plan.in)) in.rules.push_back(rule);
            removeRules();
            for (const char* tool : {"iptables", "ip6tables"}) {
                for (const ChainPlan* chain : {&out, &in}) {
                    if (chain->rules.size() <= 1 && chain == &in) continue;
                    if ((error = installChain(tool, *chain, netnsFd_))) break;
                }
                if (error) break;
            }
        }
    }
    if (error) teardown();
    if (completion) completion(std::move(error));
}

void NetfilterContentFilterHost::teardown() {
    std::lock_guard control(controlMutex_);
    if (!running_) return;
    removeRules();
    // Held packets go on unfiltered, as with no filter attached; so do those still arriving
    // until the queue closes (a closing queue would drop them).
    std::vector<std::pair<PacketRef, bool>> release;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& [id, held] : heldById_)
            for (const PacketRef& packet : held->packetIds)
                release.emplace_back(packet, held->inbound);
        heldById_.clear();
        heldByTuple_.clear();
        work_.clear();
        askedAbout_.clear();
    }
    accounting_.clear();
    for (const auto& [packet, inbound] : release) sendVerdict(packet, true, inbound);
    stopThreads();
    closeSockets();
    creationHook_.reset();
    running_ = false;
}

void NetfilterContentFilterHost::stopThreads() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workReady_.notify_all();
    std::uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
        // The eventfd can't overflow here; nothing else to do.
    }
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    std::uint64_t drained;
    while (read(wakeFd_, &drained, sizeof drained) > 0) {
    }
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

void NetfilterContentFilterHost::readerLoop(Queue& queue) {
    using Clock = std::chrono::steady_clock;
    if (netnsFd_ >= 0) setns(netnsFd_, CLONE_NEWNET);  // sock_diag answers for its namespace
    SockDiagSocket diag;                               // this thread stays there
    ThreadRequests requests;
    const int fd = mnl_socket_get_fd(queue.socket);
    const unsigned portid = mnl_socket_get_portid(queue.socket);
    // Made once: a packet's path allocates no buffers.
    auto reads = std::make_unique<QueueReads>();
    auto batch = std::make_unique<VerdictBatch>();
    batch->host = this;
    batch->queue = &queue;
    batch->toTrack.reserve(kReadSlots);
    readerBatch_ = batch.get();
    std::vector<QueuedPacket> packets;
    packets.reserve(kReadSlots);
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    Clock::time_point idleSince{}, spinUntil{};
    Clock::duration spin{};
    while (true) {
        // One poll and one read per wake-up; the poll sees a stop too.
        int ready = 0;
        while (Clock::now() < spinUntil && (ready = poll(fds, 2, 0)) == 0)
            for (int i = 0; i < 16; ++i) relaxCpu();
        if (ready == 0) ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        if (!(fds[0].revents & (POLLIN | POLLERR))) continue;
        // Packets keep coming when the reader was idle only briefly before these: the next
        // are then waited for awake, about as long as that pause (and no longer than the
        // bound), so a steady stream does not pay a wake-up per packet while a lone packet
        // costs no spin.
        const Clock::duration idle = Clock::now() - idleSince;
        spin = idle <= kReaderSpin ? std::min<Clock::duration>(kReaderSpin, 2 * idle)
                                   : Clock::duration{};
        const int n = recvmmsg(fd, reads->headers, kReadSlots, MSG_DONTWAIT, nullptr);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR && errno != ENOBUFS) break;
            continue;
        }
        packets.clear();
        for (int i = 0; i < n; ++i)
            mnl_cb_run(reads->slot(i), reads->headers[i].msg_len, 0, portid, parseQueued, &packets);
        {
            std::lock_guard lock(queue.sendMutex);
            queue.waiting += packets.size();
        }
        queue.read.fetch_add(packets.size(), std::memory_order_relaxed);
        for (const QueuedPacket& p : packets)
            onPacket(queue, p.id, p.hook, p.payload, p.length, p.original, p.conntrackId,
                     p.socketUid, diag);
        flush(*batch);
        idleSince = Clock::now();
        spinUntil = idleSince + spin;
    }
    readerBatch_ = nullptr;
}

void NetfilterContentFilterHost::onPacket(Queue& queue, std::uint32_t packetId, int hook,
                                          const std::uint8_t* payload, std::size_t length,
                                          std::optional<PacketTuple> conntrackTuple,
                                          std::optional<std::uint32_t> conntrackId,
                                          std::optional<std::uint32_t> socketUid,
                                          SockDiagSocket& diag) {
    bool inbound = hook == NF_INET_LOCAL_IN;
    const PacketRef packet{&queue, packetId};
    std::optional<PacketTuple> tuple = readPacketTuple(payload, length);
    if (!tuple || !provider()) {
        sendVerdict(packet, true, inbound);
        return;
    }
    std::unique_lock lock(mutex_);
    if (stopping_) {
        lock.unlock();
        sendVerdict(packet, true, inbound);
        return;
    }
    auto it = heldByTuple_.find(*tuple);
    if (it != heldByTuple_.end()) {
        it->second->packetIds.push_back(packet);  // a retransmission waits with the first
        return;
    }
    auto held = std::make_shared<Held>();
    held->flow.identifier = FlowIdentifier::random();
    held->tuple = *tuple;
    held->original = conntrackTuple.value_or(*tuple);
    held->conntrackId = conntrackId;
    held->inbound = inbound;
    held->socketUid = socketUid;
    held->packetIds.push_back(packet);
    heldByTuple_[held->tuple] = held;
    heldById_[held->flow.identifier] = held;
    lock.unlock();

    // Decided here when that is quick: the owner known without a walk of /proc, and a process
    // the provider has been asked about (so no executable of it is still to be hashed). Waking
    // a worker costs more than such a decision. The rest goes to the workers, so the queue is
    // never held up for long; the kernel lets packets pass unfiltered once it is full.
    std::optional<SocketOwner> owner = knownOwnerOf(
        held->tuple, inbound, opensTcpConnection(payload, length), socketUid, netnsCookie_, diag);
    lock.lock();
    auto registered = heldById_.find(held->flow.identifier);
    if (registered == heldById_.end() || registered->second != held) return;  // a stop came
    if (owner && decidesQuickly(*owner)) {
        lock.unlock();
        decide(held, *owner);
        return;
    }
    held->owner = owner;  // a worker need not look for it again
    work_.push_back(held);
    workReady_.notify_one();
}

bool NetfilterContentFilterHost::decidesQuickly(const SocketOwner& owner) const {
    if (!owner.socketFound) return true;  // no local socket: no process to resolve
    if (owner.pid <= 0) return false;
    if (options_.passOwnProcess && owner.pid == ownPid_) return true;
    return askedAbout_.count({owner.pid, owner.startTime, owner.processUid}) > 0;
}

void NetfilterContentFilterHost::workerLoop() {
    if (netnsFd_ >= 0) setns(netnsFd_, CLONE_NEWNET);  // sock_diag answers for its namespace
    SockDiagSocket diag;                               // this thread stays there
    ThreadRequests requests;
    while (true) {
        std::shared_ptr<Held> held;
        {
            std::unique_lock lock(mutex_);
            workReady_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            if (stopping_) return;
            held = std::move(work_.front());
            work_.pop_front();
        }
        decide(held, held->owner ? *held->owner : ownerOf(held->tuple, held->inbound, diag));
    }
}

void NetfilterContentFilterHost::decide(const std::shared_ptr<Held>& held,
                                        const SocketOwner& found) {
    SocketOwner owner = found;
    // The queue names the user of a local socket that sent the packet: such a flow is never
    // the kernel's, even when sock_diag missed the socket or could not be asked.
    if (held->socketUid && !owner.socketFound) {
        owner.socketFound = true;
        owner.uid = *held->socketUid;
    }
    const PacketTuple& t = held->tuple;
    const bool inbound = held->inbound;
    const auto& local = inbound ? t.destination : t.source;
    const auto& remote = inbound ? t.source : t.destination;
    const std::uint16_t localPort = inbound ? t.destinationPort : t.sourcePort;
    const std::uint16_t remotePort = inbound ? t.sourcePort : t.destinationPort;

    if (options_.passOwnProcess && owner.pid == ownPid_) {
        finish(held, FilterNewFlowVerdict::allow());
        return;
    }
    FilterFlow flow;
    flow.identifier = held->flow.identifier;
    flow.isSocketFlow = true;
    flow.auditToken = auditTokenFor(owner);
    std::string remoteText = addressText(t.family, remote);
    flow.remoteEndpoint = HostEndpoint{remoteText, std::to_string(remotePort)};
    flow.localEndpoint = HostEndpoint{addressText(t.family, local), std::to_string(localPort)};
    if (options_.resolvedNames && owner.pid > 0)
        flow.remoteHostname =
            options_.resolvedNames->nameFor(owner.pid, remoteText, ResolvedNames::Clock::now());
    flow.socketProtocol = t.protocol;
    flow.direction = inbound ? FlowSocketDirection::inbound : FlowSocketDirection::outbound;
    {
        std::lock_guard lock(mutex_);
        held->flow = flow;
    }
    ContentFilterProvider* started = provider();
    FilterNewFlowVerdict verdict =
        started ? started->handleNewFlow(flow) : FilterNewFlowVerdict::allow();
    if (owner.pid > 0) {
        std::lock_guard lock(mutex_);
        if (askedAbout_.size() >= kAskedAbout) askedAbout_.clear();
        askedAbout_.insert({owner.pid, owner.startTime, owner.processUid});
    }
    finish(held, verdict);
}

void NetfilterContentFilterHost::finish(const std::shared_ptr<Held>& held,
                                        const FilterNewFlowVerdict& given) {
    FilterNewFlowVerdict verdict = given;
    std::vector<PacketRef> packets;
    {
        std::lock_guard lock(mutex_);
        auto it = heldById_.find(held->flow.identifier);
        if (it == heldById_.end() || it->second != held) return;  // released by a stop
        if (verdict.kind == FilterNewFlowVerdict::Kind::pause) {
            if (!held->earlyVerdict) {
                held->paused = true;  // the packets wait; others go on
                return;
            }
            verdict = *held->earlyVerdict;
        }
        heldById_.erase(it);
        heldByTuple_.erase(held->tuple);
        packets = std::move(held->packetIds);
    }
    bool accept = verdict.kind == FilterNewFlowVerdict::Kind::allow;
    for (const PacketRef& packet : packets) sendVerdict(packet, accept, held->inbound);
    if (!accept || !verdict.shouldReport) return;
    if (readerBatch_ && readerBatch_->host == this) {
        readerBatch_->toTrack.push_back(held);  // its verdict may still wait in the batch
    } else {
        track(*held);
    }
}

void NetfilterContentFilterHost::track(const Held& held) {
    // Tracked only now that the accepted packet has made conntrack hold the connection, so a
    // listing of its table never misses a tracked flow that is still open. The queued packet
    // carried the entry's id where the kernel attaches conntrack's details; when an earlier
    // flow of the tuple is still tracked (its end event may not have been read yet) and no id
    // tells the two apart, the entry itself gives its id and start time (set only once the
    // accepted packet confirmed it).
    PacketTuple original = held.original;
    std::optional<std::uint32_t> id = held.conntrackId;
    std::optional<std::uint64_t> started;
    if (accounting_.needsStartTime(original, id)) {
        if (std::optional<ConnectionCounters> entry = lookUpConnection(held.tuple)) {
            original = entry->original;
            id = entry->id;
            started = entry->started;
        }
    }
    deliver(accounting_.track(original, held.flow, id, started));
}

void NetfilterContentFilterHost::resume(const FilterFlow& flow,
                                        const FilterNewFlowVerdict& verdict) {
    std::shared_ptr<Held> held;
    {
        std::lock_guard lock(mutex_);
        auto it = heldById_.find(flow.identifier);
        if (it == heldById_.end()) return;
        held = it->second;
        if (!held->paused) {
            // The pause verdict is still on its way back: the first resumption waits for it,
            // as a paused flow is resumed only once.
            if (!held->earlyVerdict) held->earlyVerdict = verdict;
            return;
        }
        held->paused = false;
    }
    finish(held, verdict);
}

void NetfilterContentFilterHost::sendVerdict(const PacketRef& packet, bool accept, bool inbound) {
    Queue& queue = *packet.queue;
    // A reader's verdicts for its own queue wait in its batch until it has handled all it read.
    VerdictBatch* batch = readerBatch_;
    if (batch && batch->queue != &queue) batch = nullptr;
    if (batch && batch->used + kVerdictBytes > sizeof batch->buffer) flush(*batch);
    // A verdict with its mark takes some 50 bytes: built on the stack, as it goes on the path of
    // every new connection.
    alignas(nlmsghdr) char single[kVerdictBytes];
    nlmsghdr* message = nfq_nlmsg_put(batch ? batch->buffer + batch->used : single,
                                      NFQNL_MSG_VERDICT, queue.number);
    const int id = static_cast<int>(packet.id);
    if (accept) {
        nfq_nlmsg_verdict_put(message, id, NF_ACCEPT);
    } else if (inbound) {
        nfq_nlmsg_verdict_put(message, id, NF_DROP);
    } else {
        // Round the hook again with the reject mark: the app hears a reset or an unreachable
        // at once, where a silent drop would leave its connect retrying.
        nfq_nlmsg_verdict_put(message, id, NF_REPEAT);
        nfq_nlmsg_verdict_put_mark(message, options_.rejectMark);
    }
    if (batch) {
        batch->used += NLMSG_ALIGN(message->nlmsg_len);
        ++batch->count;
        batch->allAccept = batch->allAccept && accept;
        batch->lastId = std::max(batch->lastId, packet.id);
        return;
    }
    std::lock_guard lock(queue.sendMutex);
    if (queue.socket && mnl_socket_sendto(queue.socket, message, message->nlmsg_len) >= 0 &&
        queue.waiting > 0)
        --queue.waiting;
}

void NetfilterContentFilterHost::flush(VerdictBatch& batch) {
    Queue& queue = *batch.queue;
    if (batch.count > 0) {
        std::lock_guard lock(queue.sendMutex);
        if (queue.socket) {
            ssize_t sent;
            if (batch.count > 1 && batch.allAccept && batch.count == queue.waiting) {
                // Every packet the queue holds is accepted: one batch verdict, which applies
                // to all up to its id, says it.
                alignas(nlmsghdr) char single[kVerdictBytes];
                nlmsghdr* message = nfq_nlmsg_put(single, NFQNL_MSG_VERDICT_BATCH, queue.number);
                nfq_nlmsg_verdict_put(message, static_cast<int>(batch.lastId), NF_ACCEPT);
                sent = mnl_socket_sendto(queue.socket, message, message->nlmsg_len);
            } else {
                sent = mnl_socket_sendto(queue.socket, batch.buffer, batch.used);
            }
            if (sent >= 0) queue.waiting -= std::min(queue.waiting, batch.count);
        }
    }
    batch.used = 0;
    batch.count = 0;
    batch.allAccept = true;
    batch.lastId = 0;
    for (const std::shared_ptr<Held>& held : batch.toTrack) track(*held);
    batch.toTrack.clear();
}

void NetfilterContentFilterHost::conntrackLoop() {
    // Listings of the table must come from the namespace whose events this socket hears.
    if (netnsFd_ >= 0) setns(netnsFd_, CLONE_NEWNET);
    const int fd = mnl_socket_get_fd(conntrack_);
    // The ends of a whole run of reads go to the accounting and the core together: each
    // hand-over takes locks that the queue readers wait on for every new connection.
    std::vector<ConnectionCounters> ended;
    auto handle = [&](char* data, ssize_t length) {
        mnl_cb_run(data, length, 0, 0, parseConntrackEvent, &ended);
    };
    auto passEnded = [&] {
        if (ended.empty()) return;
        deliver(accounting_.ended(ended));
        ended.clear();
    };
    bool resyncPending = false;
    // Losses are logged at most once a minute, with how many there were since the last line,
    // so that a user can tell why some byte counts are missing or short.
    std::size_t unlogged = 0;
    std::optional<std::chrono::steady_clock::time_point> lastLogged;
    auto logLosses = [&] {
        extensionLogger().error(
            "conntrack events were lost %lu time(s)%{public}s; byte counts of some connections "
            "may be missing or short",
            unlogged, lastLogged ? " in the last minute" : "");
        unlogged = 0;
        lastLogged = std::chrono::steady_clock::now();
    };
    receiveUntilWoken(
        fd, wakeFd_, MNL_SOCKET_BUFFER_SIZE * 4, handle, options_.statisticsInterval,
        [&] {
            // A resynchronisation reports the statistics as well.
            if (resyncPending) {
                resyncPending = !resynchronise();
            } else {
                reportStatistics();
            }
        },
        [&] {
            // End events were lost under load: a larger buffer for the next burst; the events
            // still queued first, for their final counts; then the table tells which of the
            // other flows ended meanwhile.
            eventLosses_.fetch_add(1);
            ++unlogged;
            if (!lastLogged || std::chrono::steady_clock::now() - *lastLogged >= kLossLogInterval)
                logLosses();
            enlargeReceiveBuffer(fd);
            std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE * 4);
            for (int i = 0; i < 65536; ++i) {  // bounded: the load may go on
                ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n > 0) {
                    handle(buffer.data(), n);
                } else if (n == 0 || (errno != EINTR && errno != ENOBUFS)) {
                    break;
                }
            }
            passEnded();
            // A listing cut short says nothing about what is missing from it: try again, and
            // else at the next tick.
            resyncPending = !resynchronise() && !resynchronise();
        },
        ReceivePacing{kEventGather, passEnded});
    passEnded();
    if (unlogged > 0) logLosses();
}

bool NetfilterContentFilterHost::resynchronise() {
    if (accounting_.empty()) return true;
    const std::uint64_t mark = accounting_.mark();
    std::optional<std::vector<ConnectionCounters>> table = dumpConnections();
    if (!table) return false;
    deliver(accounting_.resynchronise(*table, mark));
    return true;
}

void NetfilterContentFilterHost::reportStatistics() {
    if (accounting_.empty()) return;
    if (auto table = dumpConnections()) deliver(accounting_.statistics(*table));
}

void NetfilterContentFilterHost::deliver(const std::vector<FilterReport>& reports) {
    if (reports.empty()) return;
    ContentFilterProvider* started = provider();
    if (!started) return;
    started->handleReports(reports);
}

}  // namespace velmora
