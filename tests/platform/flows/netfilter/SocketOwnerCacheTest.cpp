#include "platform/flows/netfilter/SocketOwnerCache.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/identity/AuditToken.hpp"
#include "platform/identity/LinuxCodeIdentity.hpp"
#include "platform/flows/netfilter/SocketOwners.hpp"
#include "tests/support/HoldingChild.hpp"
#include "tests/support/UsedUpDescriptors.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::uint64_t inodeOf(int fd) {
    struct stat info {};
    EXPECT_EQ(fstat(fd, &info), 0);
    return info.st_ino;
}

struct Socket {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ~Socket() { close(fd); }
    std::uint64_t inode() const { return inodeOf(fd); }
};

/// A child process that opens a socket, tells its inode and runs until `end()`.
struct SocketChild : velmora::testing::HoldingChild<std::uint64_t> {
    SocketChild() : HoldingChild([] { return inodeOf(socket(AF_INET, SOCK_DGRAM, 0)); }) {}
    std::uint64_t inode() const { return value(); }
};

SocketProcess self() {
    return {getpid(), processStartTime(getpid()).value_or(0),
            static_cast<std::uint32_t>(geteuid())};
}

SocketOwnerCache::Options realProc() {
    return {"/proc", 0ms};
}

TEST(SocketOwnerCache, FindsOwnSocketsByScanThenFromMemory) {
    SocketOwnerCache cache(realProc());
    Socket a;
    EXPECT_EQ(cache.processFor(a.inode(), geteuid()), self());
    EXPECT_EQ(cache.counters().fullScans, 1u);

    EXPECT_EQ(cache.processFor(a.inode(), geteuid()), self());
    EXPECT_EQ(cache.counters().hits, 1u);
    EXPECT_EQ(cache.counters().fullScans, 1u);

    // A second socket of a process already known to hold sockets: its fd table is read again,
    // not every process's.
    Socket b;
    EXPECT_EQ(cache.processFor(b.inode(), geteuid()), self());
    EXPECT_EQ(cache.counters().partialScans, 1u);
    EXPECT_EQ(cache.counters().fullScans, 1u);
}

TEST(SocketOwnerCache, NewProcessFoundWithoutFullScanAndForgottenWhenItEnds) {
    SocketOwnerCache cache(realProc());
    Socket own;
    ASSERT_TRUE(cache.processFor(own.inode(), geteuid()));

    SocketChild child;
    auto found = cache.processFor(child.inode(), geteuid());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pid, child.pid());
    EXPECT_EQ(found->startTime, processStartTime(child.pid()));
    EXPECT_EQ(cache.counters().partialScans, 1u);
    EXPECT_EQ(cache.counters().fullScans, 1u);
    EXPECT_TRUE(cache.processFor(child.inode(), geteuid()));  // a hit

    // Once the child has ended its cached entry is not handed out, and no process holds the
    // socket any more.
    child.end();
    EXPECT_FALSE(cache.processFor(child.inode(), geteuid()));
    EXPECT_EQ(cache.counters().staleHits, 1u);
    EXPECT_EQ(cache.counters().notFound, 1u);
    EXPECT_EQ(cache.processFor(own.inode(), geteuid()), self());
}

TEST(SocketOwnerCache, ThreadsAskingAtOnceGetTheirOwners) {
    SocketOwnerCache cache(realProc());
    Socket own[4];
    SocketChild children[2];
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                int pick = (t + round) % 6;
                auto found = pick < 4 ? cache.processFor(own[pick].inode(), geteuid())
                                      : cache.processFor(children[pick - 4].inode(), geteuid());
                int want = pick < 4 ? getpid() : children[pick - 4].pid();
                if (!found || found->pid != want) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(cache.counters().hits, 390u);
}

/// A process table of our own making: PID/stat and PID/fd/N links to "socket:[inode]".
class FakeProc : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("velmora-proc-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void process(int pid, std::uint64_t startTime, std::vector<std::uint64_t> inodes) {
        fs::path dir = root_ / std::to_string(pid);
        fs::remove_all(dir);
        fs::create_directories(dir / "fd");
        std::ofstream(dir / "stat") << pid << " (a (b) c) S 1 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 "
                                    << "20 0 1 0 " << startTime << " 1000 200\n";
        int fd = 3;
        fs::create_symlink("/dev/null", dir / "fd" / "0");
        for (auto inode : inodes)
            fs::create_symlink("socket:[" + std::to_string(inode) + "]",
                               dir / "fd" / std::to_string(fd++));
    }
    void end(int pid) { fs::remove_all(root_ / std::to_string(pid)); }
    SocketOwnerCache::Options options() const { return {root_.string(), 0ms}; }

    fs::path root_;
};

TEST_F(FakeProc, AReusedPidDoesNotInheritTheEndedProcessSockets) {
    process(4242, 100, {777, 778});
    process(4300, 50, {900});
    SocketOwnerCache cache(options());
    const auto uid = static_cast<std::uint32_t>(geteuid());
    EXPECT_EQ(cache.processFor(777, uid), (SocketProcess{4242, 100, uid}));

    // Pid 4242 ends and a new process gets the number, holding other sockets.
    end(4242);
    process(4242, 300, {779});
    EXPECT_FALSE(cache.processFor(778, uid));
    EXPECT_EQ(cache.processFor(779, uid), (SocketProcess{4242, 300, uid}));
    EXPECT_FALSE(cache.processFor(777, uid));
    EXPECT_EQ(cache.processFor(900, uid), (SocketProcess{4300, 50, uid}));

    // The socket passed to the new process (inherited): then it is the holder.
    process(4242, 300, {777, 779});
    EXPECT_EQ(cache.processFor(777, uid), (SocketProcess{4242, 300, uid}));
}

TEST_F(FakeProc, ProcessesThatAppearAreReadBeforeEveryOne) {
    process(10, 5, {1});
    SocketOwnerCache cache(options());
    ASSERT_TRUE(cache.processFor(1, std::nullopt));
    process(11, 6, {2});
    EXPECT_EQ(cache.processFor(2, std::nullopt), (SocketProcess{11, 6, geteuid()}));
    EXPECT_EQ(cache.counters().fullScans, 1u);
    EXPECT_EQ(cache.counters().partialScans, 1u);
    // Unknown everywhere: one full scan, then nothing.
    EXPECT_FALSE(cache.processFor(3, std::nullopt));
    EXPECT_EQ(cache.counters().fullScans, 2u);
}

/// A real TCP connection over loopback, both ends in this process.
struct LoopbackConnection {
    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::array<std::uint8_t, 16> loopback{127, 0, 0, 1};
    std::uint16_t serverPort = 0, clientPort = 0;

    LoopbackConnection() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(server, 4), 0);
        socklen_t length = sizeof address;
        getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
        EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        sockaddr_in local{};
        length = sizeof local;
        getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
        serverPort = ntohs(address.sin_port);
        clientPort = ntohs(local.sin_port);
    }
    ~LoopbackConnection() {
        close(client);
        close(server);
    }
    /// The owner of the client's socket, as the flow source asks for it.
    SocketOwner owner(SocketOwnerCache& cache) const {
        return findSocketOwner(AF_INET, IPPROTO_TCP, loopback, clientPort, loopback, serverPort,
                               cache);
    }
};

TEST(SocketOwnerToken, NamesTheRunningOwnerOrNoProcess) {
    // The kernel's lookup finds the connected socket.
    LoopbackConnection connection;
    SocketOwnerCache cache(realProc());
    SocketOwner owner = connection.owner(cache);
    EXPECT_TRUE(owner.socketFound);
    EXPECT_EQ(owner.pid, getpid());
    Bytes token = auditTokenFor(owner);
    auto expected = auditTokenForPid(getpid());
    ASSERT_TRUE(expected);
    EXPECT_EQ(std::string(token.begin(), token.end()), *expected);

    // No local socket: the kernel's empty token. A socket without a known process: a token
    // that names no process, never an empty one.
    EXPECT_TRUE(auditTokenFor(SocketOwner{}).empty());
    SocketOwner unknown;
    unknown.socketFound = true;
    unknown.uid = 1234;
    Bytes none = auditTokenFor(unknown);
    EXPECT_EQ(none.size(), kAuditTokenSize);
    EXPECT_FALSE(parseAuditToken(std::string(none.begin(), none.end())));
}

TEST(SocketOwnerToken, ALookupThatCannotBeMadeIsAnUnknownProgramNeverTheKernel) {
    // A process at its descriptor limit can't open the socket that asks the kernel: it can't
    // tell whether a local socket carries the traffic, and must not call it the kernel's.
    LoopbackConnection connection;
    SocketOwnerCache cache(realProc());
    SocketOwner owner;
    std::optional<SocketOwner> quick;
    {
        velmora::testing::UsedUpDescriptors full;
        owner = connection.owner(cache);
        quick =
            findSocketOwnerQuickly(AF_INET, IPPROTO_TCP, connection.loopback, connection.clientPort,
                                   connection.loopback, connection.serverPort, cache);
    }
    EXPECT_TRUE(owner.lookupFailed);
    Bytes token = auditTokenFor(owner);
    EXPECT_EQ(token.size(), kAuditTokenSize) << "a failed lookup gave the kernel's empty token";
    EXPECT_FALSE(parseAuditToken(std::string(token.begin(), token.end())));  // no process
    EXPECT_FALSE(quick) << "a failed quick lookup must leave it to the full one";

    // With descriptors again, the same lookup finds the socket and this process.
    owner = connection.owner(cache);
    EXPECT_FALSE(owner.lookupFailed);
    EXPECT_EQ(owner.pid, getpid());
}

TEST(SocketOwnerLookup, AKeptSockDiagSocketAnswersEveryLookupWithItsOwnSocket) {
    // Lookups of every kind, twice round through one kept socket: the kernel's single answer
    // for a connected TCP socket, a port's listing for UDP, and answers that match nothing
    // (an error, an empty listing), each of which must leave nothing for the next to read.
    auto bound = [](int type, bool listening) {
        int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            EXPECT_EQ(listen(fd, 4), 0);
        }
        return fd;
    };
    auto portOf = [](int fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    };
    int server = bound(SOCK_STREAM, true);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(portOf(server));
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
    int udp = bound(SOCK_DGRAM, false);
    int gone = bound(SOCK_DGRAM, false);
    const std::uint16_t gonePort = portOf(gone);
    close(gone);

    std::array<std::uint8_t, 16> loopback{127, 0, 0, 1};
    std::array<std::uint8_t, 16> elsewhere{192, 0, 2, 9};
    struct Case {
        const char* what;
        int protocol;
        std::uint16_t localPort;
        std::uint16_t remotePort;
        std::uint64_t inode;  // 0: no socket
    } cases[] = {
        {"connected TCP", IPPROTO_TCP, portOf(client), portOf(server), inodeOf(client)},
        {"unconnected UDP", IPPROTO_UDP, portOf(udp), 53, inodeOf(udp)},
        {"no TCP socket", IPPROTO_TCP, gonePort, 80, 0},
        {"no UDP socket", IPPROTO_UDP, gonePort, 53, 0},
    };
    SockDiagSocket kept;
    SocketOwnerCache cache(realProc());
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const auto& remote = c.protocol == IPPROTO_TCP && c.inode ? loopback : elsewhere;
            SocketOwner owner = findSocketOwner(AF_INET, c.protocol, loopback, c.localPort,
                                                remote, c.remotePort, cache, &kept);
            EXPECT_EQ(owner.socketFound, c.inode != 0);
            EXPECT_FALSE(owner.lookupFailed);
            EXPECT_EQ(owner.inode, c.inode);
            if (c.inode) {
                EXPECT_EQ(owner.pid, getpid());
            }
            auto quick = findSocketOwnerQuickly(AF_INET, c.protocol, loopback, c.localPort,
                                                remote, c.remotePort, cache, &kept);
            ASSERT_TRUE(quick);
            EXPECT_EQ(quick->inode, c.inode);
        }
    }
    close(udp);
    close(client);
    close(server);
}

}  // namespace
}  // namespace velmora
