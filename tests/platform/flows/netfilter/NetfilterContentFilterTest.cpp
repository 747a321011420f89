// The netfilter content filter end to end, in two network namespaces made for each test.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "LinuxTestSupport.hpp"
#include "NetnsLab.hpp"
#include "platform/base/Logger.hpp"
#include "platform/flows/netfilter/NetfilterContentFilter.hpp"
#include "platform/flows/netfilter/SocketCreationHook.hpp"
#include "platform/flows/netfilter/SocketOwnerCache.hpp"
#include "tests/support/UsedUpDescriptors.hpp"

namespace velmora::testing {
namespace {

constexpr std::uint16_t kAllowPort = 7000;
constexpr std::uint16_t kDropPort = 7001;
constexpr std::uint16_t kPausePort = 7002;

bool hasPort(const FilterFlow& f, const std::string& host, std::uint16_t port) {
    return f.remoteEndpoint && f.remoteEndpoint->hostname == host &&
           f.remoteEndpoint->port == std::to_string(port);
}

class NetfilterFilter : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        lab_ = NetnsLab::create(&why);
        if (!lab_) GTEST_SKIP() << "netfilter flow source not tested here: " << why;
        lab_->enterNear();
        // Ended connections leave conntrack quickly, so their reports come within the test.
        for (const char* name :
             {"tcp_timeout_time_wait", "tcp_timeout_close", "tcp_timeout_fin_wait",
              "tcp_timeout_last_ack", "tcp_timeout_close_wait"})
            std::ofstream(std::string("/proc/sys/net/netfilter/nf_conntrack_") + name) << "1\n";
        auto enterFar = [lab = lab_.get()] { lab->enterFar(); };
        allowServer_ = std::make_unique<FarEchoServer>(enterFar, kAllowPort);
        pauseServer_ = std::make_unique<FarEchoServer>(enterFar, kPausePort);
        provider_.verdictFor = [](const FilterFlow& f) {
            if (!f.remoteEndpoint) return FilterNewFlowVerdict::allowWithReports();
            if (f.remoteEndpoint->port == std::to_string(kDropPort))
                return FilterNewFlowVerdict::drop();
            if (f.remoteEndpoint->port == std::to_string(kPausePort))
                return FilterNewFlowVerdict::pause();
            return FilterNewFlowVerdict::allowWithReports();
        };
        options_.passOwnProcess = false;  // the test process is the app here
    }

    void TearDown() override {
        host_.reset();
        allowServer_.reset();
        pauseServer_.reset();
        lab_.reset();
    }

    void startFilter() {
        host_ = std::make_unique<NetfilterContentFilterHost>(options_);
        std::optional<std::string> outcome = std::string("no completion");
        host_->start(provider_, [&](std::optional<std::string> e) { outcome = e; });
        ASSERT_EQ(outcome, std::nullopt);
    }

    std::string rules(const std::string& tool) {
        std::string out;
        lab_->runNear(tool + " -w -S", &out);
        return out;
    }

    std::unique_ptr<NetnsLab> lab_;
    std::unique_ptr<FarEchoServer> allowServer_, pauseServer_;
    RecordingProvider provider_;
    NetfilterFilterOptions options_;
    std::unique_ptr<NetfilterContentFilterHost> host_;
};

TEST_F(NetfilterFilter, FirstPacketsCarryEndpointsOwnerProtocolAndDirection) {
    ASSERT_NO_FATAL_FAILURE(startFilter());

    // Another process's outgoing TCP connection: its pid is in the token.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) {
        int fd = connectTCP("192.0.2.2", kAllowPort);
        int result[2] = {fd >= 0 ? 0 : -fd, fd >= 0 ? localPort(fd) : 0};
        if (write(report[1], result, sizeof result) < 0) _exit(2);
        _exit(0);
    }
    int result[2] = {-1, 0};
    ASSERT_EQ(read(report[0], result, sizeof result), static_cast<ssize_t>(sizeof result));
    waitpid(child, nullptr, 0);
    close(report[0]);
    close(report[1]);
    EXPECT_EQ(result[0], 0) << "connect failed: " << std::strerror(result[0]);
    auto tcp4 = provider_.waitForFlow([](auto& f) { return hasPort(f, "192.0.2.2", kAllowPort); });
    ASSERT_TRUE(tcp4);
    EXPECT_TRUE(tcp4->isSocketFlow);
    EXPECT_EQ(tokenPid(tcp4->auditToken), child);
    EXPECT_EQ(tcp4->auditToken->size(), 16u);
    EXPECT_EQ(tcp4->localEndpoint, (HostEndpoint{"192.0.2.1", std::to_string(result[1])}));
    EXPECT_EQ(tcp4->socketProtocol, kSocketProtocolTCP);
    EXPECT_EQ(tcp4->direction, FlowSocketDirection::outbound);

    // This process over IPv6.
    int fd6 = connectTCP("2001:db8:231::2", kAllowPort);
    ASSERT_GE(fd6, 0) << std::strerror(-fd6);
    auto tcp6 =
        provider_.waitForFlow([](auto& f) { return hasPort(f, "2001:db8:231::2", kAllowPort); });
    ASSERT_TRUE(tcp6);
    EXPECT_EQ(tokenPid(tcp6->auditToken), getpid());
    EXPECT_EQ(tcp6->localEndpoint->hostname, "2001:db8:231::1");
    close(fd6);

    // UDP, first datagram of an unconnected socket; the echo still comes back.
    int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    timeval timeout{10, 0};
    setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kAllowPort);
    inet_pton(AF_INET, "192.0.2.2", &to.sin_addr);
    ASSERT_EQ(sendto(udp, "ping", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
    char echo[8];
    EXPECT_EQ(recv(udp, echo, sizeof echo, 0), 4);
    auto udpFlow = provider_.waitForFlow([](auto& f) {
        return hasPort(f, "192.0.2.2", kAllowPort) && f.socketProtocol == kSocketProtocolUDP;
    });
    ASSERT_TRUE(udpFlow);
    EXPECT_EQ(tokenPid(udpFlow->auditToken), getpid());
    EXPECT_EQ(udpFlow->localEndpoint->port, std::to_string(localPort(udp)));
    close(udp);

    // Inbound: the far side connects to a listener here.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in here{};
    here.sin_family = AF_INET;
    here.sin_port = htons(7100);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&here), sizeof here), 0);
    listen(listener, 4);
    int farResult = -1;
    std::thread far([&] {
        lab_->enterFar();
        int fd = connectTCP("192.0.2.1", 7100);
        farResult = fd >= 0 ? 0 : -fd;
        if (fd >= 0) close(fd);
    });
    far.join();
    EXPECT_EQ(farResult, 0);
    auto inbound =
        provider_.waitForFlow([](auto& f) { return f.direction == FlowSocketDirection::inbound; });
    ASSERT_TRUE(inbound);
    EXPECT_EQ(inbound->remoteEndpoint->hostname, "192.0.2.2");
    EXPECT_EQ(inbound->localEndpoint, (HostEndpoint{"192.0.2.1", "7100"}));
    EXPECT_EQ(tokenPid(inbound->auditToken), getpid());
    close(listener);

    // Every flow has its own identifier.
    auto all = provider_.flows();
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            EXPECT_NE(all[i].identifier, all[j].identifier);
}

TEST_F(NetfilterFilter, AFlowWhoseOwnerCannotBeLookedUpIsAnUnknownProgramNeverTheKernel) {
    // The service at its descriptor limit can't ask sock_diag who owns the socket: the flow
    // must reach the provider as an unknown program's, not with the kernel's empty token (the
    // kernel's flows are allowed).
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' checks on the filter's threads need descriptors of their own.
    GTEST_SKIP() << "not with the address and undefined-behaviour sanitizers";
#endif
    ASSERT_NO_FATAL_FAILURE(startFilter());
    int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kAllowPort);
    inet_pton(AF_INET, "192.0.2.2", &to.sin_addr);
    std::optional<FilterFlow> flow;
    {
        velmora::testing::UsedUpDescriptors full;
        ASSERT_EQ(sendto(udp, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 1);
        flow = provider_.waitForFlow([](auto& f) {
            return hasPort(f, "192.0.2.2", kAllowPort) && f.socketProtocol == kSocketProtocolUDP;
        });
    }
    close(udp);
    ASSERT_TRUE(flow);
    ASSERT_TRUE(flow->auditToken);
    EXPECT_EQ(flow->auditToken->size(), 16u) << "the kernel's empty token";
    EXPECT_EQ(tokenPid(flow->auditToken), 0);
}

TEST_F(NetfilterFilter, ConnectsAreOwnedByTheRecordOfTheirConnectWhereTheKernelKeepsOne) {
    ASSERT_NO_FATAL_FAILURE(startFilter());
    std::shared_ptr<SocketCreationHook> hook = SocketCreationHook::acquireShared();
    const bool recorded = hook && hook->connectsWhyNot().empty();
    const std::uint64_t before = SocketOwnerCache::shared().counters().fromConnects;
    // Twice each, so that the later ones are decided on the reader: IPv4, IPv6, and a
    // dual-stack socket sending IPv4.
    struct Case {
        const char* to;
        const char* seenAs;
    } cases[] = {{"192.0.2.2", "192.0.2.2"},
                 {"2001:db8:231::2", "2001:db8:231::2"},
                 {"::ffff:192.0.2.2", "192.0.2.2"}};
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.to);
            int fd = connectTCP(c.to, kAllowPort);
            ASSERT_GE(fd, 0) << std::strerror(-fd);
            const std::string port = std::to_string(localPort(fd));
            auto flow = provider_.waitForFlow([&](auto& f) {
                return hasPort(f, c.seenAs, kAllowPort) && f.localEndpoint &&
                       f.localEndpoint->port == port;
            });
            ASSERT_TRUE(flow);
            EXPECT_EQ(tokenPid(flow->auditToken), getpid());
            close(fd);
        }
    }
    if (recorded) {
        EXPECT_GE(SocketOwnerCache::shared().counters().fromConnects - before, 3u);
    }
}

TEST_F(NetfilterFilter, DropMakesConnectFailAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startFilter());
    EXPECT_EQ(connectTCP("192.0.2.2", kDropPort), -ECONNREFUSED);
    EXPECT_EQ(connectTCP("2001:db8:231::2", kDropPort), -ECONNREFUSED);
    EXPECT_EQ(host_->heldCount(), 0u);
}

TEST_F(NetfilterFilter, FlowsOnEveryQueueAreDecided) {
    // A packet goes to the queue of the CPU that sends it: connections from every CPU the test
    // may run on reach every queue (as many of them as there are such CPUs).
    options_.queueCount = 4;
    ASSERT_NO_FATAL_FAILURE(startFilter());
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<bool> reachable(options_.queueCount, false);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        reachable[cpu % options_.queueCount] = true;
        int allowedFd = -1, dropped = 0;
        std::thread pinned([&] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0) return;
            allowedFd = connectTCP("192.0.2.2", kAllowPort);
            dropped = connectTCP("192.0.2.2", kDropPort);
        });
        pinned.join();
        EXPECT_GE(allowedFd, 0) << "cpu " << cpu << ": " << std::strerror(-allowedFd);
        if (allowedFd >= 0) {
            EXPECT_TRUE(exchange(allowedFd, 10, 10)) << "cpu " << cpu;
            close(allowedFd);
        }
        EXPECT_EQ(dropped, -ECONNREFUSED) << "cpu " << cpu;
    }
    std::vector<std::size_t> read = host_->packetsRead();
    ASSERT_EQ(read.size(), options_.queueCount);
    for (std::size_t q = 0; q < read.size(); ++q) {
        if (!reachable[q]) continue;
        EXPECT_GE(read[q], 2u) << "queue " << q;
    }
    EXPECT_EQ(host_->heldCount(), 0u);
}

TEST_F(NetfilterFilter, PausedFlowWaitsForItsResumptionWhileOthersPass) {
    ASSERT_NO_FATAL_FAILURE(startFilter());
    std::atomic<bool> done{false};
    int result = 0;
    std::thread paused([&] {
        result = connectTCP("192.0.2.2", kPausePort);
        done = true;
    });
    auto held = provider_.waitForFlow(
        [&](auto& f) { return hasPort(f, "192.0.2.2", kPausePort) && host_->heldCount() > 0; });
    ASSERT_TRUE(held);

    int other = connectTCP("192.0.2.2", kAllowPort);  // not held up by the paused one
    EXPECT_GE(other, 0);
    EXPECT_TRUE(exchange(other, 10, 10));
    close(other);
    EXPECT_FALSE(done);

    provider_.resumeFlow(*held, FilterNewFlowVerdict::allowWithReports());
    paused.join();
    EXPECT_GE(result, 0);
    EXPECT_TRUE(exchange(result, 10, 10));
    close(result);
    EXPECT_EQ(host_->heldCount(), 0u);
    provider_.resumeFlow(*held, FilterNewFlowVerdict::drop());  // a second resume does nothing
    // One flow for the paused connection, however often its SYN was sent meanwhile.
    std::size_t pausedFlows = 0;
    for (const FilterFlow& f : provider_.flows())
        pausedFlows += hasPort(f, "192.0.2.2", kPausePort);
    EXPECT_EQ(pausedFlows, 1u);
}

TEST_F(NetfilterFilter, ASlowFirstDecisionForANewProcessHoldsUpNoOtherFlow) {
    // The provider takes long over the first flow of a process it has not seen (as resolving a
    // new executable may): flows of a process it has seen are decided meanwhile.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> slowPid{-1};
        void release() {
            {
                std::lock_guard lock(mutex);
                open = true;
            }
            opened.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();  // outlives the test should the host still wait
    provider_.verdictFor = [gate](const FilterFlow& f) {
        if (tokenPid(f.auditToken) == gate->slowPid.load()) {
            std::unique_lock lock(gate->mutex);
            gate->opened.wait_for(lock, 20s, [&] { return gate->open; });
        }
        return FilterNewFlowVerdict::allowWithReports();
    };
    struct Release {
        std::shared_ptr<Gate> gate;
        ~Release() { gate->release(); }
    } release{gate};
    ASSERT_NO_FATAL_FAILURE(startFilter());
    int first = connectTCP("192.0.2.2", kAllowPort);  // this process is now known
    ASSERT_GE(first, 0);
    close(first);

    int go[2], report[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) {
        char byte;
        if (read(go[0], &byte, 1) != 1) _exit(2);
        int fd = connectTCP("192.0.2.2", kAllowPort);
        int result = fd >= 0 ? 0 : -fd;
        if (write(report[1], &result, sizeof result) < 0) _exit(2);
        _exit(0);
    }
    gate->slowPid = child;
    ASSERT_EQ(write(go[1], "g", 1), 1);
    ASSERT_TRUE(provider_.waitForFlow([&](auto& f) { return tokenPid(f.auditToken) == child; }));

    int other = connectTCP("192.0.2.2", kAllowPort);
    EXPECT_GE(other, 0) << std::strerror(-other);
    if (other >= 0) {
        EXPECT_TRUE(exchange(other, 10, 10));
        close(other);
    }
    EXPECT_EQ(host_->heldCount(), 1u);  // the new process's flow, still being decided

    gate->release();
    int result = -1;
    EXPECT_EQ(read(report[0], &result, sizeof result), static_cast<ssize_t>(sizeof result));
    EXPECT_EQ(result, 0) << std::strerror(result);
    waitpid(child, nullptr, 0);
    for (int fd : {go[0], go[1], report[0], report[1]}) close(fd);
}

TEST_F(NetfilterFilter, PausedFlowResumedWithDropFails) {
    ASSERT_NO_FATAL_FAILURE(startFilter());
    int result = 0;
    std::thread paused([&] { result = connectTCP("192.0.2.2", kPausePort); });
    auto held = provider_.waitForFlow(
        [&](auto& f) { return hasPort(f, "192.0.2.2", kPausePort) && host_->heldCount() > 0; });
    ASSERT_TRUE(held);
    provider_.resumeFlow(*held, FilterNewFlowVerdict::drop());
    paused.join();
    EXPECT_EQ(result, -ECONNREFUSED);
}

TEST_F(NetfilterFilter, AResumptionThatOvertakesThePauseIsApplied) {
    // The provider resumes the flow before its pause verdict is back with the host, as an answer
    // on another thread may: the held packet gets that verdict at once. IPv4 flows are resumed
    // with allow, IPv6 ones with drop.
    provider_.verdictFor = [this](const FilterFlow& f) {
        if (f.remoteEndpoint->port != std::to_string(kPausePort))
            return FilterNewFlowVerdict::allowWithReports();
        bool v6 = f.remoteEndpoint->hostname.find(':') != std::string::npos;
        provider_.resumeFlow(
            f, v6 ? FilterNewFlowVerdict::drop() : FilterNewFlowVerdict::allowWithReports());
        provider_.resumeFlow(f, v6 ? FilterNewFlowVerdict::allow()  // only the first counts
                                   : FilterNewFlowVerdict::drop());
        return FilterNewFlowVerdict::pause();
    };
    ASSERT_NO_FATAL_FAILURE(startFilter());
    int fd = connectTCP("192.0.2.2", kPausePort);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(exchange(fd, 10, 10));
    close(fd);
    EXPECT_EQ(connectTCP("2001:db8:231::2", kPausePort), -ECONNREFUSED);
    EXPECT_EQ(host_->heldCount(), 0u);
}

TEST_F(NetfilterFilter, ReportsCarryTheByteCountsWhileTheConnectionRunsAndWhenItEnds) {
    options_.statisticsInterval = 200ms;
    ASSERT_NO_FATAL_FAILURE(startFilter());
    int fd = connectTCP("192.0.2.2", kAllowPort);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(exchange(fd, 3000, 3000));
    auto flow = provider_.waitForFlow([](auto& f) { return hasPort(f, "192.0.2.2", kAllowPort); });
    ASSERT_TRUE(flow);
    // A tick may fall inside the exchange on a slow machine; a later one must have all of it.
    auto running = provider_.waitForReport(
        flow->identifier, FilterReportEvent::statistics, 20s, [](const FilterReport& r) {
            return r.bytesOutboundCount >= 3000u && r.bytesInboundCount >= 3000u;
        });
    ASSERT_TRUE(running) << "no statistics with the exchanged bytes while the connection ran";

    ASSERT_TRUE(exchange(fd, 2000, 2000));
    close(fd);
    auto report = provider_.waitForReport(flow->identifier, FilterReportEvent::flowClosed, 60s);
    ASSERT_TRUE(report) << "no report after the connection ended";
    EXPECT_EQ(report->flow, flow);
    // Conntrack counts whole packets, headers included.
    EXPECT_GE(report->bytesOutboundCount, 5000u);
    EXPECT_GE(report->bytesInboundCount, 5000u);
    EXPECT_LT(report->bytesOutboundCount, 9000u);
    EXPECT_GE(report->bytesOutboundCount, running->bytesOutboundCount);
}

/// Connections to `port` that conntrack still holds in the calling thread's namespace.
std::size_t conntrackEntriesTo(std::uint16_t port) {
    std::ifstream table("/proc/thread-self/net/nf_conntrack");
    std::string line, needle = " dport=" + std::to_string(port) + " ";
    std::size_t count = 0;
    while (std::getline(table, line)) count += line.find(needle) != std::string::npos;
    return count;
}

/// Holds up the thread that delivers a chosen report until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool open = false;
    void hold() {
        std::unique_lock lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    bool waitUntilHolding(std::chrono::milliseconds limit = 30s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return holding; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};
struct Releaser {
    std::shared_ptr<Gate> gate;
    ~Releaser() { gate->release(); }
};

TEST_F(NetfilterFilter, LostEndEventsAreMadeUpFromTheTableSoEveryFlowClosesOnce) {
    options_.eventBufferBytes = 0;  // the kernel's smallest: a few end events fill it
    options_.statisticsInterval = 0ms;
    // The first close report holds up the event reader, so that the end events of the other
    // connections overflow its socket.
    auto gate = std::make_shared<Gate>();
    ScopedLogCapture log;
    provider_.whileReporting = [gate](const FilterReport& report) {
        if (report.event == FilterReportEvent::flowClosed) gate->hold();
    };
    Releaser releaser{gate};
    ASSERT_NO_FATAL_FAILURE(startFilter());

    constexpr std::size_t kConnections = 100;
    for (std::size_t i = 0; i < kConnections; ++i) {
        int fd = connectTCP("192.0.2.2", kAllowPort);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(exchange(fd, 100, 100));
        close(fd);
    }
    // Their 1 s time-outs end them as the table is read; the kernel's own sweep may come a
    // minute later, so the first end event is not left to it either.
    bool holding = false;
    for (int i = 0; i < 600 && !(holding = gate->waitUntilHolding(50ms)); ++i)
        conntrackEntriesTo(kAllowPort);
    ASSERT_TRUE(holding);
    for (int i = 0; i < 600 && conntrackEntriesTo(kAllowPort) > 0; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(conntrackEntriesTo(kAllowPort), 0u);
    gate->release();

    std::vector<FilterFlow> flows;
    for (const FilterFlow& f : provider_.flows())
        if (hasPort(f, "192.0.2.2", kAllowPort)) flows.push_back(f);
    ASSERT_EQ(flows.size(), kConnections);
    for (const FilterFlow& f : flows)
        ASSERT_TRUE(provider_.waitForReport(f.identifier, FilterReportEvent::flowClosed, 30s));
    EXPECT_GT(host_->eventLosses(), 0u);

    // Events are read in order: once a later connection's close is in, any second close report
    // for the earlier ones would be too.
    int fd = connectTCP("192.0.2.2", kAllowPort);
    ASSERT_GE(fd, 0);
    close(fd);
    auto last = provider_.waitForFlow([&](const FilterFlow& f) {
        return hasPort(f, "192.0.2.2", kAllowPort) &&
               std::none_of(flows.begin(), flows.end(),
                            [&](const FilterFlow& o) { return o.identifier == f.identifier; });
    });
    ASSERT_TRUE(last);
    // Reading the table ends an entry whose time is up; left alone, it waits for the kernel's
    // sweep, which may come a minute later.
    for (int i = 0; i < 600 && conntrackEntriesTo(kAllowPort) > 0; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(provider_.waitForReport(last->identifier, FilterReportEvent::flowClosed, 30s));
    std::map<FlowIdentifier, int> closes;
    for (const FilterReport& r : provider_.reports())
        if (r.event == FilterReportEvent::flowClosed) ++closes[r.flow->identifier];
    for (const FilterFlow& f : flows) EXPECT_EQ(closes[f.identifier], 1);
    EXPECT_EQ(closes.size(), kConnections + 1);

    // The user is told, once for the burst (later ones within a minute wait for the next line).
    std::vector<std::string> told;
    for (const LogRecord& r : log.sink().records())
        if (r.level == LogLevel::error && r.message.find("conntrack events were lost") == 0)
            told.push_back(r.message);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].find("conntrack events were lost 1 time(s); byte counts"), 0u) << told[0];
}

TEST_F(NetfilterFilter, AnOldConnectionsLateEndClosesOnlyItsOwnFlowEvenBehindSourceNat) {
    if (!lab_->runNear("conntrack --version")) GTEST_SKIP() << "no conntrack tool";
    options_.statisticsInterval = 0ms;
    // Source nat on the way out sets the reply tuple up after the first packet was queued.
    ASSERT_TRUE(
        lab_->runNear("iptables -w -t nat -A POSTROUTING -o vn0 -p udp -j SNAT --to-source "
                      "192.0.2.1:40000-40999"));
    // The close report of the first connection to end holds up the event reader, so that the
    // next end event waits behind it.
    auto gate = std::make_shared<Gate>();
    std::atomic<int> gateFlowPort{-1};
    provider_.whileReporting = [gate, &gateFlowPort](const FilterReport& report) {
        if (report.event == FilterReportEvent::flowClosed && report.flow &&
            report.flow->localEndpoint &&
            report.flow->localEndpoint->port == std::to_string(gateFlowPort.load()))
            gate->hold();
    };
    Releaser releaser{gate};
    ASSERT_NO_FATAL_FAILURE(startFilter());

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kAllowPort);
    inet_pton(AF_INET, "192.0.2.2", &to.sin_addr);
    auto udpSocket = [] {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        return fd;
    };
    auto echoed = [&](int fd, std::size_t bytes) {
        std::vector<char> data(bytes, 'x'), back(bytes + 1);
        return sendto(fd, data.data(), bytes, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                   static_cast<ssize_t>(bytes) &&
               recv(fd, back.data(), back.size(), 0) == static_cast<ssize_t>(bytes);
    };
    auto flowFrom = [&](int fd, const std::vector<FlowIdentifier>& not_) {
        const std::string port = std::to_string(localPort(fd));
        return provider_.waitForFlow([&](const FilterFlow& f) {
            return f.localEndpoint && f.localEndpoint->port == port &&
                   std::find(not_.begin(), not_.end(), f.identifier) == not_.end();
        });
    };
    auto endConnection = [&](int fd) {
        return lab_->runNear("conntrack -D -p udp --orig-port-src " +
                             std::to_string(localPort(fd)) + " --orig-port-dst " +
                             std::to_string(kAllowPort));
    };
    auto closes = [&](const FlowIdentifier& id) {
        std::vector<FilterReport> out;
        for (const FilterReport& r : provider_.reports())
            if (r.event == FilterReportEvent::flowClosed && r.flow && r.flow->identifier == id)
                out.push_back(r);
        return out;
    };

    int held = udpSocket(), reused = udpSocket();
    ASSERT_TRUE(echoed(held, 10));
    ASSERT_TRUE(echoed(reused, 100));
    auto heldFlow = flowFrom(held, {});
    auto old = flowFrom(reused, {});
    ASSERT_TRUE(heldFlow && old);
    gateFlowPort = localPort(held);
    ASSERT_TRUE(endConnection(held));
    ASSERT_TRUE(gate->waitUntilHolding());
    // The old connection ends while the reader is held up; a new one on the same tuple starts.
    ASSERT_TRUE(endConnection(reused));
    ASSERT_TRUE(echoed(reused, 1000));
    auto next = flowFrom(reused, {old->identifier});
    ASSERT_TRUE(next);
    std::this_thread::sleep_for(200ms);  // the new flow is tracked once its verdict is sent
    gate->release();

    auto oldClosed = provider_.waitForReport(old->identifier, FilterReportEvent::flowClosed);
    ASSERT_TRUE(oldClosed);
    EXPECT_LT(oldClosed->bytesOutboundCount, 500u) << "the old connection's own counts";
    EXPECT_GE(oldClosed->bytesOutboundCount, 100u);
    // The old end is in; the new flow still runs until its own connection ends.
    auto heldClosed = provider_.waitForReport(heldFlow->identifier, FilterReportEvent::flowClosed);
    ASSERT_TRUE(heldClosed);
    EXPECT_TRUE(closes(next->identifier).empty()) << "closed by the old connection's end";
    ASSERT_TRUE(endConnection(reused));
    auto nextClosed = provider_.waitForReport(next->identifier, FilterReportEvent::flowClosed);
    ASSERT_TRUE(nextClosed);
    EXPECT_GE(nextClosed->bytesOutboundCount, 1000u);
    EXPECT_GE(nextClosed->bytesInboundCount, 1000u);
    EXPECT_LT(nextClosed->bytesOutboundCount, 1500u);
    EXPECT_EQ(closes(old->identifier).size(), 1u);
    EXPECT_EQ(closes(next->identifier).size(), 1u);
    close(held);
    close(reused);
}

TEST_F(NetfilterFilter, StaleRulesAreReplacedAtStartAndAllAreGoneAfterStop) {
    for (const char* tool : {"iptables", "ip6tables"}) {
        std::string t = tool;
        ASSERT_TRUE(lab_->runNear(t + " -w -N VELMORA_FLOWS_OUT"));
        ASSERT_TRUE(lab_->runNear(t + " -w -A VELMORA_FLOWS_OUT -p tcp --dport 9 -j DROP"));
        ASSERT_TRUE(lab_->runNear(t + " -w -A OUTPUT -j VELMORA_FLOWS_OUT"));
        ASSERT_TRUE(lab_->runNear(t + " -w -A OUTPUT -p udp -j VELMORA_FLOWS_OUT"));
    }
    ASSERT_NO_FATAL_FAILURE(startFilter());
    for (const char* tool : {"iptables", "ip6tables"}) {
        std::string r = rules(tool);
        EXPECT_EQ(r.find("--dport 9"), std::string::npos) << r;
        EXPECT_NE(r.find("-A OUTPUT -m conntrack --ctstate NEW -j VELMORA_FLOWS_OUT"),
                  std::string::npos)
            << r;
        EXPECT_EQ(r.find("-A OUTPUT -j VELMORA_FLOWS_OUT"), std::string::npos) << r;
        EXPECT_EQ(r.find("-A OUTPUT -p udp"), std::string::npos) << r;
        EXPECT_NE(r.find("--queue-bypass"), std::string::npos) << r;
        EXPECT_NE(r.find("-A INPUT ! -i lo -m conntrack --ctstate NEW -j VELMORA_FLOWS_IN"),
                  std::string::npos)
            << r;
    }
    host_->stop(0);
    for (const char* tool : {"iptables", "ip6tables"})
        EXPECT_EQ(rules(tool).find("VELMORA"), std::string::npos) << rules(tool);
    // Unfiltered now: flows pass without reaching the provider.
    std::size_t seen = provider_.flows().size();
    int fd = connectTCP("192.0.2.2", kAllowPort);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    EXPECT_EQ(provider_.flows().size(), seen);
}

TEST_F(NetfilterFilter, FailedSetUpFailsTheStartAndLeavesNoRules) {
    // A chain name netfilter refuses.
    options_.chainPrefix = "VELMORA_FLOWS_WITH_A_FAR_TOO_LONG_NAME";
    host_ = std::make_unique<NetfilterContentFilterHost>(options_);
    std::optional<std::string> outcome;
    host_->start(provider_, [&](std::optional<std::string> e) { outcome = e; });
    ASSERT_TRUE(outcome);
    EXPECT_NE(outcome->find("iptables"), std::string::npos) << *outcome;
    EXPECT_EQ(rules("iptables").find("VELMORA"), std::string::npos);
    EXPECT_EQ(rules("ip6tables").find("VELMORA"), std::string::npos);

    // A queue another filter already holds.
    NetfilterFilterOptions first;
    NetfilterContentFilterHost holder(first);
    RecordingProvider holderProvider;
    std::optional<std::string> holderOutcome = std::string("none");
    holder.start(holderProvider, [&](auto e) { holderOutcome = e; });
    ASSERT_EQ(holderOutcome, std::nullopt);
    NetfilterContentFilterHost second(first);
    RecordingProvider secondProvider;
    std::optional<std::string> secondOutcome;
    second.start(secondProvider, [&](auto e) { secondOutcome = e; });
    ASSERT_TRUE(secondOutcome);
    EXPECT_NE(secondOutcome->find("queue"), std::string::npos) << *secondOutcome;
    EXPECT_NE(rules("iptables").find("VELMORA_FLOWS_OUT"), std::string::npos);  // the first's stay
    holder.stop(0);
}

}  // namespace
}  // namespace velmora::testing
