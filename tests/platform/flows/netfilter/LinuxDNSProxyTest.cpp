// The Linux DNS proxy host in two network namespaces made for each test.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "LinuxTestSupport.hpp"
#include "NetnsLab.hpp"
#include "platform/flows/netfilter/LinuxDNSProxy.hpp"
#include "platform/flows/netfilter/NetfilterContentFilter.hpp"

namespace velmora::testing {
namespace {

/// A query for example.test (type A) with the given id.
Bytes query(std::uint16_t id) {
    // A DNS message in wire form, 30 bytes long. The 12-byte header holds the id in network byte
    // order, flags with just "recursion desired" set, a question count of 1 and three zero counts.
    // Then come the labels, each behind its length (7 "example", 4 "test"), the closing 0, type A
    // and class IN.
    Bytes q = {static_cast<std::uint8_t>(id >> 8),
               static_cast<std::uint8_t>(id),
               1,
               0,
               0,
               1,
               0,
               0,
               0,
               0,
               0,
               0,
               7,
               'e',
               'x',
               'a',
               'm',
               'p',
               'l',
               'e',
               4,
               't',
               'e',
               's',
               't',
               0,
               0,
               1,
               0,
               1};
    return q;
}

/// The proxy's answer: the query with QR set and one A record, 192.0.2.2 (the far side).
Bytes answer(Bytes q) {
    // Shorter input has no complete header to patch, so it goes back unchanged and the writes to
    // q[2] and q[7] stay in bounds.
    if (q.size() < 12) return q;
    // Byte 2 is the high flags byte: 0x01 from query() becomes 0x81. Byte 7 is the low byte of the
    // answer count.
    q[2] |= 0x80;
    q[7] = 1;
    // The 16-byte record starts with 0xc0 12, a compression pointer to offset 12, where the
    // question's name begins. Type A, class IN, a TTL of 60 s and a data length of 4 follow, then
    // the address. A 30-byte query thus becomes a 46-byte answer, which can't be mistaken for an
    // echo of the query.
    q.insert(q.end(), {0xc0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 192, 0, 2, 2});
    return q;
}

/// Answers every query itself and records where each was sent and who sent it.
class AnsweringProvider : public DNSProxyProviderBase {
  public:
    void startProxy(FlowCompletion completion) override { completion(std::nullopt); }
    void stopProxy(int, std::function<void()> completion) override { completion(); }
    bool handleNewFlow(std::shared_ptr<AppProxyFlow> flow) override {
        {
            // The lock covers the push alone. It is released before the flow is opened, because
            // the open callback leads on to record(), which takes the same non-recursive mutex.
            std::lock_guard lock(mutex_);
            // One token is stored for each flow offered, whatever its kind, so the size of
            // owners() is also the number of flows. The tests on shared sockets and reused ports
            // count on that.
            tokens.push_back(flow->sourceAppAuditToken());
        }
        if (auto udp = std::dynamic_pointer_cast<AppProxyUDPFlow>(flow)) {
            udp->open(std::nullopt, [this, udp](auto error) {
                if (!error) readUDP(udp);
            });
            return true;
        }
        if (auto tcp = std::dynamic_pointer_cast<AppProxyTCPFlow>(flow)) {
            // A TCP flow has one server for its whole life, so it is recorded once here, before
            // any reply. For UDP each datagram names its own server, and readUDP records them one
            // by one.
            record(*tcp->remoteEndpoint());
            tcp->open(std::nullopt, [this, tcp](auto error) {
                if (!error) readTCP(tcp, std::make_shared<Bytes>());
            });
            return true;
        }
        return false;
    }

    // Each call asks for one batch, and the callback asks again after answering it. The chain ends
    // on an error or an empty batch, and then both directions are closed. The callback holds the
    // flow by shared_ptr, which keeps it alive between reads.
    void readUDP(std::shared_ptr<AppProxyUDPFlow> flow) {
        flow->readDatagrams([this, flow](std::vector<Bytes> datagrams, std::vector<HostEndpoint> to,
                                         std::optional<std::string> error) {
            if (error || datagrams.empty()) {
                flow->closeRead();
                flow->closeWrite();
                return;
            }
            for (std::size_t i = 0; i < datagrams.size(); ++i) {
                // The two vectors run in parallel: to[i] is the server datagrams[i] was sent to.
                // Recording comes before the write, so a client that has its reply already finds
                // its server in seen(). The same endpoint goes back with the answer as the address
                // it should appear to come from.
                record(to[i]);
                flow->writeDatagrams({answer(datagrams[i])}, {to[i]}, nullptr);
            }
            readUDP(flow);
        });
    }
    // TCP is a byte stream, so one read may bring part of a query or several. The shared buffer
    // carries the unfinished rest from one read to the next, and every complete message is
    // answered before more data is asked for.
    void readTCP(std::shared_ptr<AppProxyTCPFlow> flow, std::shared_ptr<Bytes> buffer) {
        flow->readData([this, flow, buffer](Bytes data, std::optional<std::string> error) {
            if (error || data.empty()) {
                flow->closeRead();
                flow->closeWrite();
                return;
            }
            buffer->insert(buffer->end(), data.begin(), data.end());
            while (buffer->size() >= 2) {
                // DNS over TCP puts a two-byte big-endian length before each message. With 0x00
                // 0x1E, n is 30 and the message is complete once 32 bytes are buffered; until then
                // the loop stops and waits for another read.
                std::size_t n = (*buffer)[0] << 8 | (*buffer)[1];
                if (buffer->size() < n + 2) break;
                Bytes reply = answer(Bytes(buffer->begin() + 2, buffer->begin() + 2 + n));
                // Removes the length and the message together, so the next pass starts at the
                // following length prefix. The reply was built from a copy and doesn't depend on
                // these bytes.
                buffer->erase(buffer->begin(), buffer->begin() + 2 + n);
                Bytes framed = {static_cast<std::uint8_t>(reply.size() >> 8),
                                static_cast<std::uint8_t>(reply.size())};
                framed.insert(framed.end(), reply.begin(), reply.end());
                flow->write(framed, nullptr);
            }
            readTCP(flow, buffer);
        });
    }

    void record(const HostEndpoint& e) {
        std::lock_guard lock(mutex_);
        endpoints.push_back(e);
    }
    // Returns a copy made under the lock, so a test can look through it while flows still add
    // entries. owners() does the same.
    std::vector<HostEndpoint> seen() {
        std::lock_guard lock(mutex_);
        return endpoints;
    }
    std::vector<std::optional<Bytes>> owners() {
        std::lock_guard lock(mutex_);
        return tokens;
    }

  private:
    std::mutex mutex_;
    std::vector<HostEndpoint> endpoints;
    std::vector<std::optional<Bytes>> tokens;
};

/// Takes every TCP flow, opens it and reads it, and answers nothing: the test writes.
class HoldingProvider : public DNSProxyProviderBase {
  public:
    void startProxy(FlowCompletion completion) override { completion(std::nullopt); }
    void stopProxy(int, std::function<void()> completion) override { completion(); }
    bool handleNewFlow(std::shared_ptr<AppProxyFlow> flow) override {
        auto tcp = std::dynamic_pointer_cast<AppProxyTCPFlow>(flow);
        // Other kinds of flow are declined, so UDP queries are not handled by this provider.
        if (!tcp) return false;
        tcp->open(std::nullopt, [this, tcp](auto error) {
            if (error) return;
            // Reading starts before the flow is published to waitForFlow(), so the test gets a
            // flow whose read loop is already running.
            read(tcp);
            std::lock_guard lock(mutex_);
            flows_.push_back(tcp);
            changed_.notify_all();
        });
        return true;
    }
    // Discards what arrives and reads again, so the client's end or an error is noticed and both
    // directions get closed.
    void read(std::shared_ptr<AppProxyTCPFlow> flow) {
        flow->readData([this, flow](Bytes data, std::optional<std::string> error) {
            if (error || data.empty()) {
                flow->closeRead();
                flow->closeWrite();
                return;
            }
            read(flow);
        });
    }
    std::shared_ptr<AppProxyTCPFlow> waitForFlow() {
        std::unique_lock lock(mutex_);
        // The predicate covers a flow that arrived before the wait began as well as spurious
        // wake-ups. After 10 s without a flow the result is null, which the caller has to check.
        changed_.wait_for(lock, 10s, [this] { return !flows_.empty(); });
        return flows_.empty() ? nullptr : flows_.front();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<AppProxyTCPFlow>> flows_;
};

/// Waits up to 10 s for the proxy to end a TCP connection: true when the client reads its end.
bool endedByTheProxy(int fd) {
    timeval timeout{10, 0};
    // The limit applies to each recv call, so pending data is drained first and the wait starts
    // again after it. Draining also frees the connection's buffers, which matters to a peer that
    // still has data to send.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::uint8_t buffer[65536];
    while (true) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // An orderly end reads as 0. A reset counts as an end too, since Linux sends one when a
        // socket is closed with received data still unread.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0) return false;  // the time-out: still open
    }
}

/// A framed query for example.test.
Bytes framedQuery(std::uint16_t id) {
    Bytes q = query(id);
    // A high length byte of 0 is right as long as the query stays below 256 bytes; here it is 30,
    // giving 0x00 0x1E.
    Bytes framed = {0, static_cast<std::uint8_t>(q.size())};
    framed.insert(framed.end(), q.begin(), q.end());
    return framed;
}

// Builds a socket address from a numeric address, without any name lookup. A colon selects IPv6.
// The length set is that of the family's own structure, not of sockaddr_storage, and callers pass
// it on to sendto or connect.
sockaddr_storage address(const std::string& host, std::uint16_t port, socklen_t* length) {
    sockaddr_storage ss{};
    if (host.find(':') != std::string::npos) {
        auto& a = reinterpret_cast<sockaddr_in6&>(ss);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        inet_pton(AF_INET6, host.c_str(), &a.sin6_addr);
        *length = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(ss);
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &a.sin_addr);
        *length = sizeof a;
    }
    return ss;
}

// A received datagram with its source address as text and its port in host byte order, so tests
// can compare both directly with the server they asked.
struct UdpReply {
    Bytes data;
    std::string from;
    std::uint16_t port = 0;
};

/// Sends one query over UDP from a fresh socket (with `mark` when not 0) and waits for a reply.
std::optional<UdpReply> askUDP(const std::string& server, const Bytes& q, std::uint32_t mark = 0) {
    socklen_t length;
    sockaddr_storage to = address(server, 53, &length);
    int fd = socket(to.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The mark is set before the send because the firewall rules look at the outgoing packet.
    if (mark) setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::optional<UdpReply> reply;
    if (sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&to), length) ==
        static_cast<ssize_t>(q.size())) {
        std::uint8_t buffer[2048];
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        ssize_t n =
            recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n > 0) {
            char text[INET6_ADDRSTRLEN] = {};
            std::uint16_t port;
            if (from.ss_family == AF_INET6) {
                auto& a = reinterpret_cast<sockaddr_in6&>(from);
                inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
                port = ntohs(a.sin6_port);
            } else {
                auto& a = reinterpret_cast<sockaddr_in&>(from);
                inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
                port = ntohs(a.sin_port);
            }
            reply = UdpReply{Bytes(buffer, buffer + n), text, port};
        }
    }
    close(fd);
    return reply;
}

// Fixture for the tests below. Each runs in a near namespace with an echo server on port 53 of the
// far side. start() puts the proxy in between, so a modified answer means the proxy handled the
// query and an unchanged one means it went past.
class LinuxDNSProxy : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        lab_ = NetnsLab::create(&why);
        // Without the lab the test is skipped, not failed. TearDown still runs then, and resetting
        // the empty pointers does nothing.
        if (!lab_) GTEST_SKIP() << "Linux DNS proxy not tested here: " << why;
        lab_->enterNear();
        // The far side's "DNS server" only echoes, so an answer from it is told apart at once.
        farDNS_ = std::make_unique<FarEchoServer>([lab = lab_.get()] { lab->enterFar(); }, 53);
        // The tests keep the same table the proxy fills, so they can query it directly or hand it
        // to a content filter.
        options_.resolvedNames = names_;
    }
    void TearDown() override {
        // The order matters: the host goes while its provider and the network still exist, and the
        // far server goes before the lab, because its callback holds a plain pointer to the lab.
        host_.reset();
        farDNS_.reset();
        lab_.reset();
    }
    std::optional<std::string> start() {
        host_ = std::make_unique<LinuxDNSProxyHost>(options_);
        // The preset text stands for a completion that hasn't run when start() returns, so silence
        // can't pass for success, which is an empty optional. The callback refers to this local
        // variable, so it must run before the return.
        std::optional<std::string> outcome = std::string("no completion");
        host_->start(provider_, [&](auto e) { outcome = e; });
        return outcome;
    }
    std::string natRules(const std::string& tool) {
        std::string out;
        // -S prints the rules as commands, so a chain can be found by its name in the text. -w
        // makes the tool wait for the lock it shares with other iptables runs instead of failing
        // at once.
        lab_->runNear(tool + " -w -t nat -S", &out);
        return out;
    }

    std::unique_ptr<NetnsLab> lab_;
    std::unique_ptr<FarEchoServer> farDNS_;
    std::shared_ptr<ResolvedNames> names_ = std::make_shared<ResolvedNames>();
    LinuxDNSProxyOptions options_;
    AnsweringProvider provider_;
    // Declared last and so destroyed first, before the provider it calls into.
    std::unique_ptr<LinuxDNSProxyHost> host_;
};

TEST_F(LinuxDNSProxy, TCPClientsAreBoundedInAllPerUserAndInIdleTime) {
    // One user's many connections (a flood that sends 2 bytes on each and waits) must not take
    // the proxy's descriptors: beyond the bound a connection is closed at once, and a quiet one
    // after the idle time.
    struct Case {
        const char* what;
        std::size_t all, perUser;
    } cases[] = {{"per user", 100, 2}, {"in all", 2, 100}};
    // Each case makes one limit 2 and the other 100, so the third connection can exceed just the
    // limit under test. The connections come from one process, hence from one user.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options_.tcpMaxClients = c.all;
        options_.tcpMaxClientsPerUser = c.perUser;
        // Well below the 10 s that endedByTheProxy() waits, so a quiet client's end falls inside
        // the wait.
        options_.tcpIdleTimeout = 2s;
        ASSERT_EQ(start(), std::nullopt);
        // Two clients are served; each then sends the 2 bytes of a length and nothing more.
        int served[2], refused;
        for (int& fd : served) {
            fd = connectTCP("192.0.2.2", 53);
            ASSERT_GE(fd, 0);
            timeval timeout{10, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            Bytes q = framedQuery(0x0101);
            ASSERT_EQ(send(fd, q.data(), q.size(), 0), static_cast<ssize_t>(q.size()));
            std::uint8_t reply[512];
            // More than the 2-byte length must arrive, which shows that this client was really
            // served before the third one connects.
            EXPECT_GT(recv(fd, reply, sizeof reply, 0), 2);
            ASSERT_EQ(send(fd, q.data(), 2, 0), 2);
        }
        refused = connectTCP("192.0.2.2", 53);
        ASSERT_GE(refused, 0);
        EXPECT_TRUE(endedByTheProxy(refused)) << "a client beyond the bound was kept";
        for (int fd : served) EXPECT_TRUE(endedByTheProxy(fd)) << "a quiet client was kept";
        for (int fd : served) close(fd);
        close(refused);
        // Ends this round's proxy before the next start(). Assigning the new host over the old one
        // would construct the new one while the old still existed.
        host_.reset();
    }
}

TEST_F(LinuxDNSProxy, AClientThatDoesNotReadItsRepliesIsClosedAndHoldsUpNoWriter) {
    // Replies are written from threads that every query shares: a write must never wait for
    // the client. Replies the client leaves unread wait up to a bound; beyond it the client is
    // closed.
    HoldingProvider holding;
    host_ = std::make_unique<LinuxDNSProxyHost>(options_);
    std::optional<std::string> outcome = std::string("no completion");
    host_->start(holding, [&](auto e) { outcome = e; });
    ASSERT_EQ(outcome, std::nullopt);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    // Set before connecting, so the small buffer already limits the window the client offers.
    // Little unread data then fits on the client's side and replies pile up at the proxy.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    socklen_t length;
    sockaddr_storage to = address("192.0.2.2", 53, &length);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), length), 0);
    Bytes q = framedQuery(0x0202);
    ASSERT_EQ(send(fd, q.data(), q.size(), 0), static_cast<ssize_t>(q.size()));
    auto flow = holding.waitForFlow();
    ASSERT_TRUE(flow);

    // 64 KiB replies, far more than the bound and the sockets' buffers together.
    Bytes reply(65535 + 2, 0x55);
    // 0xFF 0xFF is the length 65535, matching the bytes that follow. Up to 200 such replies come
    // to about 13 MB.
    reply[0] = 0xFF, reply[1] = 0xFF;
    std::mutex mutex;
    std::condition_variable done;
    int written = 0;
    bool failed = false;
    std::thread writer([&] {
        // The writer thread is the one place that changes failed, so it may read it here without
        // the lock. Its own changes are made under the lock for the waiting test thread.
        for (int i = 0; i < 200 && !failed; ++i) {
            std::optional<std::string> error;
            // The result is checked right after the call, so write() has to report through its
            // completion before it returns.
            flow->write(reply, [&](auto e) { error = e; });
            std::lock_guard lock(mutex);
            ++written;
            failed = error.has_value();
            done.notify_all();
        }
    });
    {
        std::unique_lock lock(mutex);
        // A write that blocks leaves failed false, and the 30 s limit turns that into a reported
        // failure.
        done.wait_for(lock, 30s, [&] { return failed; });
        // EXPECT and not ASSERT: leaving the test early would destroy a thread not yet joined,
        // which ends the whole program. The drain in endedByTheProxy() comes before the join for
        // the same reason, as it lets a blocked writer move on.
        EXPECT_TRUE(failed) << "after " << written
                            << " writes the writer still waits on the client";
    }
    EXPECT_TRUE(endedByTheProxy(fd)) << "the client over its bound was kept";
    writer.join();
    close(fd);
    host_.reset();  // before the provider it stops goes away
}

TEST_F(LinuxDNSProxy, UDPQueriesReachTheProxyWithTheirServerAndRepliesComeFromIt) {
    ASSERT_EQ(start(), std::nullopt);
    for (const std::string server : {"192.0.2.2", "2001:db8:231::2"}) {
        SCOPED_TRACE(server);
        auto reply = askUDP(server, query(0x1234));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->data, answer(query(0x1234)));  // the proxy's answer, not the echo
        // The query was redirected to a local listener, yet the reply must carry the address and
        // port the client asked, or a client that checks the source would drop it.
        EXPECT_EQ(reply->from, server);
        EXPECT_EQ(reply->port, 53);
        auto seen = provider_.seen();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), (HostEndpoint{server, "53"}));
        EXPECT_EQ(tokenPid(provider_.owners().back()), getpid());
    }
    // The answer taught which name this process resolved to that address.
    EXPECT_EQ(names_->nameFor(getpid(), "192.0.2.2", ResolvedNames::Clock::now()), "example.test");
    // Names are kept per process: another pid gets none for the same address.
    EXPECT_EQ(names_->nameFor(getpid() + 1, "192.0.2.2", ResolvedNames::Clock::now()),
              std::nullopt);
}

TEST_F(LinuxDNSProxy, TCPQueriesReachTheProxyWithTheirServer) {
    ASSERT_EQ(start(), std::nullopt);
    int fd = connectTCP("192.0.2.2", 53);
    ASSERT_GE(fd, 0);
    Bytes q = query(0x0042);
    // Two queries in one segment.
    Bytes framed;
    for (int i = 0; i < 2; ++i) {
        framed.push_back(0);
        framed.push_back(static_cast<std::uint8_t>(q.size()));
        framed.insert(framed.end(), q.begin(), q.end());
    }
    ASSERT_EQ(send(fd, framed.data(), framed.size(), 0), static_cast<ssize_t>(framed.size()));
    Bytes expected = answer(q);
    Bytes got;
    std::uint8_t buffer[1024];
    // The stream may deliver the replies in pieces, so the loop collects until both are in: 2 *
    // (46 + 2) = 96 bytes.
    while (got.size() < 2 * (expected.size() + 2)) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    ASSERT_EQ(got.size(), 2 * (expected.size() + 2));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + 2));
    close(fd);
    EXPECT_EQ(provider_.seen().front(), (HostEndpoint{"192.0.2.2", "53"}));
    EXPECT_EQ(tokenPid(provider_.owners().front()), getpid());
}

TEST_F(LinuxDNSProxy, MarkedSocketsPassAndStopRemovesTheRedirect) {
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_NE(natRules("iptables").find("VELMORA_DNS"), std::string::npos);
    EXPECT_NE(natRules("ip6tables").find("VELMORA_DNS"), std::string::npos);
    // The proxy's own upstream sockets carry the bypass mark and reach the real server.
    auto direct = askUDP("192.0.2.2", query(7), kFirewallBypassMark);
    ASSERT_TRUE(direct);
    // The far server echoes the 30 bytes unchanged, while the proxy would have set QR and added a
    // record.
    EXPECT_EQ(direct->data, query(7));
    std::size_t seen = provider_.seen().size();

    host_->stop(0);
    // The shorter prefix also catches leftovers under any other chain name that begins with it.
    EXPECT_EQ(natRules("iptables").find("VELMORA"), std::string::npos);
    EXPECT_EQ(natRules("ip6tables").find("VELMORA"), std::string::npos);
    auto after = askUDP("192.0.2.2", query(8));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->data, query(8));
    // The query sent after the stop was echoed, and the unchanged count confirms that the provider
    // wasn't offered it.
    EXPECT_EQ(provider_.seen().size(), seen);
}

TEST_F(LinuxDNSProxy, FailedSetUpFailsTheStartAndLeavesNoRules) {
    // The name has 36 characters and iptables accepts at most 28, so creating the chain fails.
    options_.chain = "VELMORA_DNS_WITH_A_NAME_FAR_TOO_LONG";
    auto outcome = start();
    ASSERT_TRUE(outcome);
    // start() also returns text when no completion came, so the message must name the tool to show
    // that the rule set-up is what failed.
    EXPECT_NE(outcome->find("iptables"), std::string::npos) << *outcome;
    EXPECT_EQ(natRules("iptables").find("VELMORA"), std::string::npos);
    EXPECT_EQ(host_->udpPort(), 0);
    auto reply = askUDP("192.0.2.2", query(9));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data, query(9));
}

TEST_F(LinuxDNSProxy, ALaterFlowReportsTheNameItsProcessResolved) {
    ASSERT_EQ(start(), std::nullopt);
    FarEchoServer web([lab = lab_.get()] { lab->enterFar(); }, 7000);
    NetfilterFilterOptions filterOptions;
    // The connections below come from this test's own process, so the filter must not let that
    // process through unreported.
    filterOptions.passOwnProcess = false;
    filterOptions.resolvedNames = names_;
    NetfilterContentFilterHost filter(filterOptions);
    RecordingProvider flows;
    std::optional<std::string> started = std::string("none");
    filter.start(flows, [&](auto e) { started = e; });
    ASSERT_EQ(started, std::nullopt);

    int before = connectTCP("192.0.2.2", 7000);  // not resolved yet: no name
    ASSERT_GE(before, 0);
    close(before);
    ASSERT_TRUE(askUDP("192.0.2.2", query(0x55)));
    int after = connectTCP("192.0.2.2", 7000);
    ASSERT_GE(after, 0);
    close(after);
    auto named =
        flows.waitForFlow([](const FilterFlow& f) { return f.remoteHostname.has_value(); });
    ASSERT_TRUE(named);
    EXPECT_EQ(*named->remoteHostname, "example.test");
    EXPECT_EQ(named->remoteEndpoint, (HostEndpoint{"192.0.2.2", "7000"}));
    std::size_t unnamed = 0;
    for (const FilterFlow& f : flows.flows())
        unnamed += f.remoteEndpoint && f.remoteEndpoint->port == "7000" && !f.remoteHostname;
    // Exactly one: the connection made before the query stays without a name, and the later one
    // has it. Counting port 7000 alone keeps the DNS traffic out.
    EXPECT_EQ(unnamed, 1u);
    // The filter is declared before its provider and would outlive it at the end of the scope, so
    // it is stopped while the provider still exists.
    filter.stop(0);
}

TEST_F(LinuxDNSProxy, OneSocketAskingTwoServersAtOnceHearsEachFromItsOwnServer) {
    ASSERT_EQ(start(), std::nullopt);
    // Both addresses are on the near side's link; the second has no server, which does not
    // matter as the proxy answers. Conntrack gives the second conversation of the same socket
    // another source port on the listener's side.
    const std::string servers[2] = {"192.0.2.2", "192.0.2.77"};
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The second round sends over conversations that already exist, so the mapping back to each
    // server is checked for reuse as well as for set-up.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 2; ++i) {
            socklen_t length;
            sockaddr_storage to = address(servers[i], 53, &length);
            // The ids are 0x100 and 0x101, then 0x200 and 0x201: the lowest bit is the server's
            // index and the high byte the round.
            Bytes q = query(static_cast<std::uint16_t>(0x100 * (round + 1) + i));
            ASSERT_EQ(sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&to), length),
                      static_cast<ssize_t>(q.size()));
        }
        for (int i = 0; i < 2; ++i) {
            std::uint8_t buffer[512];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                                 &fromLength);
            ASSERT_GT(n, 12);
            // Replies may arrive in either order, so the server is taken from the id and not from
            // i. Id 0x201 has the low byte 0x01, so it belongs to servers[1].
            int which = buffer[1] & 1;  // the query's id says which server it went to
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            EXPECT_EQ(text, servers[which]);
            EXPECT_EQ(ntohs(from.sin_port), 53);
        }
    }
    close(fd);
    auto seen = provider_.seen();
    for (const std::string& server : servers)
        EXPECT_NE(std::find(seen.begin(), seen.end(), HostEndpoint{server, "53"}), seen.end());
    // One flow for the one socket, which names this process for both servers.
    auto owners = provider_.owners();
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_EQ(tokenPid(owners.front()), getpid());
}

TEST_F(LinuxDNSProxy, ABurstFromManySocketsIsAnsweredEachOnItsOwnSocketFromItsServer) {
    ASSERT_EQ(start(), std::nullopt);
    // All sent before any is read, so the proxy reads them in batches and answers a batch
    // together; IPv4 and IPv6 alternate, so a batch's answers leave through both listeners.
    const std::string servers[2] = {"192.0.2.2", "2001:db8:231::2"};
    constexpr int kSockets = 48;
    std::vector<int> fds;
    for (int i = 0; i < kSockets; ++i) {
        socklen_t length;
        sockaddr_storage to = address(servers[i % 2], 53, &length);
        int fd = socket(to.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Ids run from 0x2000 to 0x202F, one per socket, so an answer delivered to the wrong
        // socket fails the comparison below.
        Bytes q = query(static_cast<std::uint16_t>(0x2000 + i));
        ASSERT_EQ(sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&to), length),
                  static_cast<ssize_t>(q.size()));
    }
    for (int i = 0; i < kSockets; ++i) {
        SCOPED_TRACE(i);
        std::uint8_t buffer[512];
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        // Reading in socket order is fine whatever the order of the answers, as each waits in its
        // own socket's buffer.
        ssize_t n = recvfrom(fds[i], buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                             &fromLength);
        ASSERT_GT(n, 0);
        EXPECT_EQ(Bytes(buffer, buffer + n), answer(query(static_cast<std::uint16_t>(0x2000 + i))));
        socklen_t length;
        sockaddr_storage expected = address(servers[i % 2], 53, &length);
        EXPECT_EQ(fromLength, length);
        // Comparing the whole structure checks family, address and port 53 in one step. Both
        // structures start zeroed, so unused bytes match.
        EXPECT_EQ(std::memcmp(&from, &expected, length), 0);
    }
    for (int fd : fds) close(fd);
}

TEST_F(LinuxDNSProxy, ASocketOnAReusedPortIsANewFlow) {
    ASSERT_EQ(start(), std::nullopt);
    // Port 0 lets the kernel choose a free port; any other value asks for exactly that one.
    auto bound = [](std::uint16_t port) {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        return fd;
    };
    auto ask = [](int fd) {
        socklen_t length;
        sockaddr_storage to = address("192.0.2.2", 53, &length);
        Bytes q = query(0x77);
        std::uint8_t buffer[512];
        return sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&to), length) > 0 &&
               recv(fd, buffer, sizeof buffer, 0) > 12;
    };
    int first = bound(0);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Reads back the port the kernel chose, so the second socket can ask for the same one.
    getsockname(first, reinterpret_cast<sockaddr*>(&local), &length);
    ASSERT_TRUE(ask(first));
    ASSERT_TRUE(ask(first));  // the same socket again: the same flow
    // Closed before the second bind, which would otherwise find the port in use.
    close(first);
    // Another socket on the same port at once (another process's, as far as the proxy can
    // tell): a flow of its own, with its owner found anew, however soon it comes.
    int second = bound(ntohs(local.sin_port));
    ASSERT_TRUE(ask(second));
    ASSERT_TRUE(ask(second));
    close(second);
    auto owners = provider_.owners();
    // Four queries but two flows: each socket's second query joined the flow of its first.
    ASSERT_EQ(owners.size(), 2u);
    for (const auto& owner : owners) EXPECT_EQ(tokenPid(owner), getpid());
}

TEST_F(LinuxDNSProxy, RedirectedQueryFlowsAreReportedClosed) {
    // Ended conversations leave conntrack quickly, so their close reports come in the test.
    for (const char* name : {"udp_timeout", "udp_timeout_stream", "tcp_timeout_time_wait",
                             "tcp_timeout_close", "tcp_timeout_fin_wait", "tcp_timeout_last_ack",
                             "tcp_timeout_close_wait"})
        std::ofstream(std::string("/proc/sys/net/netfilter/nf_conntrack_") + name) << "1\n";
    ASSERT_EQ(start(), std::nullopt);
    NetfilterFilterOptions filterOptions;
    filterOptions.passOwnProcess = false;
    NetfilterContentFilterHost filter(filterOptions);
    RecordingProvider flows;
    std::optional<std::string> started = std::string("none");
    filter.start(flows, [&](auto e) { started = e; });
    ASSERT_EQ(started, std::nullopt);

    ASSERT_TRUE(askUDP("192.0.2.2", query(0x31)));
    int fd = connectTCP("192.0.2.2", 53);
    ASSERT_GE(fd, 0);
    Bytes q = query(0x32);
    Bytes framed = {0, static_cast<std::uint8_t>(q.size())};
    framed.insert(framed.end(), q.begin(), q.end());
    ASSERT_EQ(send(fd, framed.data(), framed.size(), 0), static_cast<ssize_t>(framed.size()));
    std::uint8_t buffer[512];
    EXPECT_GT(recv(fd, buffer, sizeof buffer, 0), 2);
    close(fd);

    // The content filter sees each query's connection as it leaves, redirected to a listener.
    struct Case {
        const char* protocol;
        int number;
        std::uint16_t port;
    };
    // The ports are read after start(), when the listeners exist. A redirect rewrites the
    // destination port, so the filter's flow shows the listener's port and not 53.
    for (const Case& c : {Case{"udp", IPPROTO_UDP, host_->udpPort()},
                          Case{"tcp", IPPROTO_TCP, host_->tcpPort()}}) {
        SCOPED_TRACE(c.protocol);
        auto flow = flows.waitForFlow([&](const FilterFlow& f) {
            return f.socketProtocol == c.number && f.remoteEndpoint &&
                   f.remoteEndpoint->port == std::to_string(c.port);
        });
        ASSERT_TRUE(flow);
        // The limit is far above the 1 s time-outs set earlier, because conntrack removes expired
        // entries on its own schedule and not at the moment they expire.
        auto closed = flows.waitForReport(flow->identifier, FilterReportEvent::flowClosed, 90s);
        ASSERT_TRUE(closed) << "no close report for the redirected flow";
        // A query went out and a reply came back, so both counters must be above zero in the close
        // report.
        EXPECT_GT(closed->bytesOutboundCount, 0u);
        EXPECT_GT(closed->bytesInboundCount, 0u);
    }
    filter.stop(0);
}

}  // namespace
}  // namespace velmora::testing
