#include "platform/flows/netfilter/SocketCreationHook.hpp"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/flows/netfilter/SocketOwnerCache.hpp"
#include "platform/flows/netfilter/SocketOwners.hpp"
#include "tests/support/HoldingChild.hpp"

#ifndef SO_COOKIE
#define SO_COOKIE 57
#endif

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Cgroup2Root, FoundInMountinfo) {
    struct Case {
        const char* mountinfo;
        std::optional<std::string> root;
    } cases[] = {
        {"36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
         "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
         "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n",
         "/sys/fs/cgroup/unified"},
        // Optional fields before the separator; an escaped space in the mount point.
        {"29 23 0:26 / /sys/fs/my\\040cgroup rw shared:4 master:1 - cgroup2 cgroup2 rw\n",
         "/sys/fs/my cgroup"},
        // A mount of a subtree only (a container's view) is not the root.
        {"50 40 0:26 /system.slice /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", std::nullopt},
        {"36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cgroup2RootIn(c.mountinfo), c.root) << c.mountinfo;
}

std::uint64_t inodeOf(int fd) {
    struct stat info {};
    EXPECT_EQ(fstat(fd, &info), 0);
    return info.st_ino;
}

std::uint64_t cookieOf(int fd) {
    std::uint64_t cookie = 0;
    socklen_t size = sizeof cookie;
    EXPECT_EQ(getsockopt(fd, SOL_SOCKET, SO_COOKIE, &cookie, &size), 0);
    return cookie;
}

/// A loopback TCP connection; `client` connected from a child process when asked.
struct Loopback {
    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    Loopback() {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(server, 8), 0);
        socklen_t length = sizeof address;
        getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    }
    ~Loopback() { close(server); }

    /// The owner of the connection whose client side has local port `port`.
    SocketOwner ownerOf(std::uint16_t port, SocketOwnerCache& cache) const {
        std::array<std::uint8_t, 16> local{}, remote{};
        std::memcpy(local.data(), &address.sin_addr, 4);
        std::memcpy(remote.data(), &address.sin_addr, 4);
        return findSocketOwner(AF_INET, IPPROTO_TCP, local, port, remote,
                               ntohs(address.sin_port), cache);
    }
};

/// A child that connects to `to` and waits until told to end; gives its client's local port.
struct ConnectingChild : velmora::testing::HoldingChild<std::uint16_t> {
    explicit ConnectingChild(const Loopback& to)
        : HoldingChild([&to]() -> std::uint16_t {
              int fd = socket(AF_INET, SOCK_STREAM, 0);
              if (connect(fd, reinterpret_cast<const sockaddr*>(&to.address), sizeof to.address))
                  return 0;
              sockaddr_in mine{};
              socklen_t length = sizeof mine;
              getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &length);
              return ntohs(mine.sin_port);
          }) {}
    std::uint16_t port() const { return value(); }
};

/// The kernel hook, or a skip saying why it can't load here.
#define LOAD_HOOK_OR_SKIP(hook)                                                        \
    std::string whyNot;                                                                \
    std::shared_ptr<SocketCreationHook> hook = SocketCreationHook::load(whyNot);       \
    if (!hook) GTEST_SKIP() << "the socket creation hook can't load here: " << whyNot

TEST(SocketCreationHook, NamesTheProcessOfANewSocketWithoutAProcScan) {
    LOAD_HOOK_OR_SKIP(hook);
    SocketOwnerCache cache({"/proc", 0ms});
    cache.setCreators(hook);
    Loopback server;

    // Made and connected by a child that started a moment ago.
    ConnectingChild child(server);
    ASSERT_NE(child.port(), 0);
    SocketOwner owner = server.ownerOf(child.port(), cache);
    EXPECT_TRUE(owner.socketFound);
    EXPECT_EQ(owner.pid, child.pid());
    EXPECT_EQ(owner.startTime, processStartTime(child.pid()));

    // And one of this process's own, the UDP kind too.
    int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    auto mine = cache.processFor(inodeOf(udp), geteuid(), cookieOf(udp));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->pid, getpid());
    close(udp);

    auto counters = cache.counters();
    EXPECT_EQ(counters.fromCreators, 2u);
    EXPECT_EQ(counters.fullScans, 0u);
    EXPECT_EQ(counters.creatorsRejected, 0u);
}

TEST(SocketCreationHook, AListenerHandedToAnotherProcessIsItsHolders) {
    LOAD_HOOK_OR_SKIP(hook);
    SocketOwnerCache cache({"/proc", 0ms});
    cache.setCreators(hook);
    // Made and bound here, then served by a child alone (as with socket activation).
    Loopback listener;
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    pid_t child = fork();
    if (child == 0) {
        close(stop[1]);
        char byte;
        while (read(stop[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(stop[0]);
    close(listener.server);
    listener.server = -1;

    // An incoming connection's first packet finds the listening socket.
    std::array<std::uint8_t, 16> loopback{};
    std::memcpy(loopback.data(), &listener.address.sin_addr, 4);
    SocketOwner owner = findSocketOwner(AF_INET, IPPROTO_TCP, loopback,
                                        ntohs(listener.address.sin_port), loopback, 40000, cache);
    EXPECT_TRUE(owner.socketFound);
    EXPECT_EQ(owner.pid, child);
    EXPECT_EQ(cache.counters().fromCreators, 0u);
    close(stop[1]);
    waitpid(child, nullptr, 0);
}

TEST(SocketCreationHook, TwoInstancesRecordSideBySideAndOneGoingLeavesTheOther) {
    LOAD_HOOK_OR_SKIP(first);
    std::string secondWhyNot;
    std::shared_ptr<SocketCreationHook> second = SocketCreationHook::load(secondWhyNot);
    ASSERT_TRUE(second) << secondWhyNot;

    int a = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_TRUE(first->creator(cookieOf(a)));
    ASSERT_TRUE(second->creator(cookieOf(a)));
    EXPECT_EQ(first->creator(cookieOf(a))->pid, getpid());

    first.reset();
    int b = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(b, 0);
    auto seen = second->creator(cookieOf(b));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->pid, getpid());
    close(a);
    close(b);
}

TEST(SocketCreationHook, OwnersComeFromProcOnceTheHookIsGone) {
    LOAD_HOOK_OR_SKIP(hook);
    SocketOwnerCache cache({"/proc", 0ms});
    cache.setCreators(hook);
    hook.reset();  // unlinked: sockets are still made, and the scan finds their owners

    Loopback server;
    ConnectingChild child(server);
    ASSERT_NE(child.port(), 0);
    EXPECT_EQ(server.ownerOf(child.port(), cache).pid, child.pid());
    EXPECT_EQ(cache.counters().fromCreators, 0u);
    EXPECT_EQ(cache.counters().fullScans, 1u);
}

std::uint64_t netnsCookieOf(int fd) {
    std::uint64_t cookie = 0;
    socklen_t size = sizeof cookie;
    EXPECT_EQ(getsockopt(fd, SOL_SOCKET, 71 /* SO_NETNS_COOKIE */, &cookie, &size), 0);
    return cookie;
}

/// Fills `out` with the `family` address written `text` and `port`; returns its length.
socklen_t socketAddress(int family, const char* text, std::uint16_t port, sockaddr_storage& out) {
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&out);
        in->sin_family = AF_INET;
        EXPECT_EQ(inet_pton(AF_INET, text, &in->sin_addr), 1) << text;
        in->sin_port = htons(port);
        return sizeof *in;
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
    in6->sin6_family = AF_INET6;
    EXPECT_EQ(inet_pton(AF_INET6, text, &in6->sin6_addr), 1) << text;
    in6->sin6_port = htons(port);
    return sizeof *in6;
}

/// An address of `family` and its port, as the kernel reports a socket's end.
struct End {
    int family = AF_INET;
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0;
};
End endOf(int fd, bool peer) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    auto* any = reinterpret_cast<sockaddr*>(&storage);
    EXPECT_EQ(peer ? getpeername(fd, any, &length) : getsockname(fd, any, &length), 0);
    End end;
    if (storage.ss_family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        std::memcpy(end.address.data(), &in->sin_addr, 4);
        end.port = ntohs(in->sin_port);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        end.family = AF_INET6;
        std::memcpy(end.address.data(), &in6->sin6_addr, 16);
        end.port = ntohs(in6->sin6_port);
        static const std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::memcmp(end.address.data(), kMapped, 12) == 0) {  // its packets are IPv4
            end.family = AF_INET;
            std::memmove(end.address.data(), end.address.data() + 12, 4);
            std::memset(end.address.data() + 4, 0, 12);
        }
    }
    return end;
}

void closeAtOnce(int fd) {  // a reset: no TIME_WAIT left on the ends
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

TEST(SocketCreationHook, TellsAnOpenTcpConnectionsSocketByItsEndsUntilItCloses) {
    LOAD_HOOK_OR_SKIP(hook);
    if (!hook->connectsWhyNot().empty())
        GTEST_SKIP() << "TCP connects aren't recorded here: " << hook->connectsWhyNot();
    struct Case {
        const char* name;
        int listenFamily, clientFamily;
        const char* server;  // the address the client connects to
    } cases[] = {
        {"IPv4", AF_INET, AF_INET, "127.0.0.1"},
        {"IPv6", AF_INET6, AF_INET6, "::1"},
        {"a dual-stack socket to a mapped address", AF_INET, AF_INET6, "::ffff:127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int listener = socket(c.listenFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage at{};
        socklen_t atLength =
            socketAddress(c.listenFamily, c.listenFamily == AF_INET ? "127.0.0.1" : "::1", 0, at);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), atLength), 0);
        ASSERT_EQ(listen(listener, 8), 0);
        ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&at), &atLength), 0);
        const std::uint16_t port =
            ntohs(reinterpret_cast<sockaddr_in*>(&at)->sin_port);  // same place in both
        auto connectFrom = [&](std::uint16_t localPort) {
            int fd = socket(c.clientFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_storage to{};
            socklen_t toLength = socketAddress(c.clientFamily, c.server, port, to);
            if (localPort != 0) {  // the same ends again
                int one = 1;
                setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
                sockaddr_storage from{};
                from.ss_family = static_cast<sa_family_t>(c.clientFamily);
                reinterpret_cast<sockaddr_in*>(&from)->sin_port = htons(localPort);
                EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), toLength), 0);
            }
            EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), toLength), 0);
            return fd;
        };
        auto lookUp = [&](int fd, std::uint64_t netns) {
            End local = endOf(fd, false), remote = endOf(fd, true);
            return hook->connectedSocket(netns, local.family, local.address, local.port,
                                         remote.address, remote.port);
        };

        int client = connectFrom(0);
        const std::uint64_t netns = netnsCookieOf(client);
        auto seen = lookUp(client, netns);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->cookie, cookieOf(client));
        ASSERT_TRUE(hook->creator(seen->cookie));
        EXPECT_EQ(hook->creator(seen->cookie)->pid, getpid());
        EXPECT_LE(hook->creator(seen->cookie)->bootNanoseconds, seen->bootNanoseconds);
        EXPECT_FALSE(lookUp(client, netns + 1)) << "another network namespace's connection";

        // The same ends on a new socket name it, and once it closes, nothing.
        const End first = endOf(client, false);
        closeAtOnce(client);
        int again = connectFrom(first.port);
        ASSERT_EQ(endOf(again, false).port, first.port);
        seen = lookUp(again, netns);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->cookie, cookieOf(again));
        const End local = endOf(again, false), remote = endOf(again, true);
        closeAtOnce(again);
        EXPECT_FALSE(hook->connectedSocket(netns, local.family, local.address, local.port,
                                           remote.address, remote.port));
        close(listener);
    }
}

/// Creators as a test says.
class FakeCreators final : public SocketCreators {
  public:
    std::optional<SocketCreator> creator(std::uint64_t cookie) const override {
        auto it = known.find(cookie);
        if (it == known.end()) return std::nullopt;
        return it->second;
    }
    /// Connects by network namespace and local port alone.
    std::optional<ConnectedSocket> connectedSocket(std::uint64_t netns, int,
                                                   const std::array<std::uint8_t, 16>&,
                                                   std::uint16_t localPort,
                                                   const std::array<std::uint8_t, 16>&,
                                                   std::uint16_t) const override {
        auto it = connects.find({netns, localPort});
        if (it == connects.end()) return std::nullopt;
        return it->second;
    }
    std::map<std::uint64_t, SocketCreator> known;
    std::map<std::pair<std::uint64_t, std::uint16_t>, ConnectedSocket> connects;
};

/// A process table of our own making (PID/stat, PID/fd/N -> "socket:[inode]") and fake
/// creators, with start times in clock ticks against the creators' nanoseconds.
class CreatorsOnFakeProc : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("velmora-creators-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        cache_ = std::make_unique<SocketOwnerCache>(SocketOwnerCache::Options{root_.string(), 0ms});
        cache_->setCreators(creators_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void process(int pid, std::uint64_t startTick, std::vector<std::uint64_t> inodes) {
        fs::path dir = root_ / std::to_string(pid);
        fs::remove_all(dir);
        fs::create_directories(dir / "fd");
        std::ofstream(dir / "stat") << pid << " (app) S 1 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 "
                                    << "20 0 1 0 " << startTick << " 1000 200\n";
        int fd = 3;
        for (auto inode : inodes)
            fs::create_symlink("socket:[" + std::to_string(inode) + "]",
                               dir / "fd" / std::to_string(fd++));
    }
    /// Cookie `cookie` was made by `pid` at clock tick `tick` plus `fraction` of a tick.
    void made(std::uint64_t cookie, int pid, std::uint64_t tick, double fraction = 0.5) {
        const std::uint64_t perTick = 1'000'000'000ull / static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
        creators_->known[cookie] = {pid, tick * perTick + static_cast<std::uint64_t>(fraction * perTick)};
    }
    std::optional<SocketProcess> ownerOf(std::uint64_t inode, std::uint64_t cookie) {
        return cache_->processFor(inode, std::nullopt, cookie);
    }
    /// Cookie `cookie` connected from local port `port` at clock tick `tick` plus `fraction`.
    void connected(std::uint16_t port, std::uint64_t cookie, std::uint64_t tick,
                   double fraction = 0.6) {
        const std::uint64_t perTick = 1'000'000'000ull / static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
        creators_->connects[{kNetns, port}] = {cookie, tick * perTick + static_cast<std::uint64_t>(fraction * perTick)};
    }
    std::optional<SocketOwner> connectingOwnerOf(std::uint16_t port, std::uint64_t netns = kNetns) {
        return findConnectingSocketOwner(netns, AF_INET, {}, port, {}, 80, 4321, *cache_);
    }
    static constexpr std::uint64_t kNetns = 77;

    fs::path root_;
    std::shared_ptr<FakeCreators> creators_ = std::make_shared<FakeCreators>();
    std::unique_ptr<SocketOwnerCache> cache_;
    const std::uint32_t uid_ = static_cast<std::uint32_t>(geteuid());
};

TEST_F(CreatorsOnFakeProc, AProcessRunningBeforeTheSocketIsTakenWithoutReadingFds) {
    process(500, 100, {});  // its fd table is not even read
    made(1, 500, 250);
    EXPECT_EQ(ownerOf(7001, 1), (SocketProcess{500, 100, uid_}));
    EXPECT_EQ(cache_->counters().fromCreators, 1u);
    EXPECT_EQ(cache_->counters().fullScans, 0u);
}

TEST_F(CreatorsOnFakeProc, AReusedPidIsNeverTakenForTheProcessThatMadeTheSocket) {
    // Pid 600 made socket 7002 at tick 250 and ended; a process started at tick 300 has the
    // pid now, and the socket went to pid 601 (inherited). 7003's maker ended and its pid got
    // a process of the same tick, which does not hold it.
    process(600, 300, {});
    process(601, 200, {7002});
    made(2, 600, 250);
    EXPECT_EQ(ownerOf(7002, 2), (SocketProcess{601, 200, uid_}));

    process(602, 250, {});
    made(3, 602, 250, 0.1);
    EXPECT_FALSE(ownerOf(7003, 3));

    // The creator gone altogether: the scan decides.
    process(603, 320, {7005});
    made(5, 999, 250);
    EXPECT_EQ(ownerOf(7005, 5), (SocketProcess{603, 320, uid_}));

    auto counters = cache_->counters();
    EXPECT_EQ(counters.fromCreators, 0u);
    EXPECT_EQ(counters.creatorsRejected, 3u);

    // A maker already seen, whose pid then goes to a newer process: not taken either.
    process(610, 100, {});
    made(6, 610, 250);
    EXPECT_EQ(ownerOf(7006, 6), (SocketProcess{610, 100, uid_}));
    fs::remove_all(root_ / "610");
    process(610, 300, {});
    made(7, 610, 260);
    EXPECT_FALSE(ownerOf(7007, 7));
    EXPECT_EQ(cache_->counters().creatorsRejected, 4u);
}

TEST_F(CreatorsOnFakeProc, SameTickStartIsSettledByTheFdTable) {
    // Started in the tick the socket was made: the socket must be in its fd table.
    process(700, 400, {7010});
    made(10, 700, 400, 0.9);
    EXPECT_EQ(ownerOf(7010, 10), (SocketProcess{700, 400, uid_}));
    EXPECT_EQ(cache_->counters().fromCreators, 1u);
    EXPECT_EQ(cache_->counters().fullScans, 0u);
}

TEST_F(CreatorsOnFakeProc, UnknownCookiesAndNoCookieGoToTheScan) {
    process(800, 10, {7020, 7021});
    EXPECT_EQ(ownerOf(7020, 42), (SocketProcess{800, 10, uid_}));  // not recorded
    EXPECT_EQ(ownerOf(7021, 0), (SocketProcess{800, 10, uid_}));   // a hit by now
    EXPECT_EQ(cache_->counters().fromCreators, 0u);
    EXPECT_EQ(cache_->counters().fullScans, 1u);
}

TEST_F(CreatorsOnFakeProc, AConnectTellsItsOwnerOnlyWhenItsRecordsProveTheProcess) {
    // Made at tick 250 by a process running since tick 100, connected a moment later.
    process(900, 100, {});
    made(20, 900, 250);
    connected(40000, 20, 250);
    auto owner = connectingOwnerOf(40000);
    ASSERT_TRUE(owner);
    EXPECT_TRUE(owner->socketFound);
    EXPECT_EQ(owner->pid, 900);
    EXPECT_EQ(owner->startTime, 100u);
    EXPECT_EQ(owner->processUid, uid_);
    EXPECT_EQ(owner->uid, 4321u);  // the socket's user, as given
    EXPECT_EQ(owner->cookie, 20u);
    EXPECT_EQ(owner->inode, 0u);
    EXPECT_EQ(cache_->counters().fromConnects, 1u);

    struct Case {
        const char* what;
        std::uint16_t port;
    } refused[] = {{"no connect recorded", 40009}};
    for (const Case& c : refused) EXPECT_FALSE(connectingOwnerOf(c.port)) << c.what;
    EXPECT_FALSE(connectingOwnerOf(40000, kNetns + 1)) << "another network namespace";

    // The creator seen after the connect: the record is of an earlier connect.
    process(901, 100, {});
    made(21, 901, 260);
    connected(40001, 21, 255);
    EXPECT_FALSE(connectingOwnerOf(40001));
    // The maker's pid given to a process started after the socket was made.
    process(902, 300, {});
    made(22, 902, 250);
    connected(40002, 22, 250);
    EXPECT_FALSE(connectingOwnerOf(40002));
    // Started in the tick of the socket: only its fd table could tell, which sock_diag's
    // inode is needed for.
    process(903, 250, {7030});
    made(23, 903, 250, 0.9);
    connected(40003, 23, 250, 0.95);
    EXPECT_FALSE(connectingOwnerOf(40003));
    // The creator unknown.
    connected(40004, 24, 250);
    EXPECT_FALSE(connectingOwnerOf(40004));
    EXPECT_EQ(cache_->counters().fromConnects, 1u);
    EXPECT_EQ(cache_->counters().fullScans, 0u);
}

TEST(SocketCreationHook, TellsAConnectingSocketsOwnerFromItsConnectAlone) {
    Loopback server;
    std::array<std::uint8_t, 16> loopback{};
    std::memcpy(loopback.data(), &server.address.sin_addr, 4);
    const std::uint16_t serverPort = ntohs(server.address.sin_port);
    // Connected before the hook was there: no record, sock_diag must tell.
    int before = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(before, reinterpret_cast<const sockaddr*>(&server.address),
                      sizeof server.address),
              0);
    const std::uint16_t beforePort = endOf(before, false).port;

    LOAD_HOOK_OR_SKIP(hook);
    if (!hook->connectsWhyNot().empty())
        GTEST_SKIP() << "TCP connects aren't recorded here: " << hook->connectsWhyNot();
    SocketOwnerCache cache({"/proc", 0ms});
    cache.setCreators(hook);
    const std::uint64_t netns = currentNetnsCookie();
    ASSERT_NE(netns, 0u);

    // This process, running long before its connect.
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&server.address),
                      sizeof server.address),
              0);
    const std::uint16_t clientPort = endOf(client, false).port;
    auto owner = findConnectingSocketOwner(netns, AF_INET, loopback, clientPort, loopback,
                                           serverPort, 1234, cache);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->pid, getpid());
    EXPECT_EQ(owner->startTime, processStartTime(getpid()));
    EXPECT_EQ(owner->uid, 1234u);
    EXPECT_EQ(owner->cookie, cookieOf(client));

    EXPECT_FALSE(findConnectingSocketOwner(netns, AF_INET, loopback, beforePort, loopback,
                                           serverPort, 0, cache));
    EXPECT_EQ(server.ownerOf(beforePort, cache).pid, getpid());
    close(before);

    hook.reset();  // gone: nothing is told from it any more
    EXPECT_FALSE(findConnectingSocketOwner(netns, AF_INET, loopback, clientPort, loopback,
                                           serverPort, 1234, cache));
    close(client);
}

}  // namespace
}  // namespace velmora
