// The owner of a new connection's socket: from the cache, and on each kind of miss, with some
// 200 extra processes (each holding a socket) beside those of the machine.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/flows/netfilter/SocketCreationHook.hpp"
#include "platform/flows/netfilter/SocketOwnerCache.hpp"
#include "platform/flows/netfilter/SocketOwners.hpp"
#include "tests/support/HoldingChild.hpp"

namespace velmora {
namespace {

std::uint64_t inodeOf(int fd) {
    struct stat info {};
    fstat(fd, &info);
    return info.st_ino;
}

/// `count` sleeping children, each with a socket and a few other descriptors.
class Crowd {
  public:
    explicit Crowd(int count) {
        for (int i = 0; i < count; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                socket(AF_INET, SOCK_DGRAM, 0);
                for (;;) pause();
            }
            pids_.push_back(pid);
        }
    }
    ~Crowd() {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }

  private:
    std::vector<pid_t> pids_;
};

Crowd& crowd() {
    static Crowd children(200);
    return children;
}

/// A loopback TCP connection as the filter sees its first packet.
struct Connection {
    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::array<std::uint8_t, 16> local{}, remote{};
    std::uint16_t localPort = 0, remotePort = 0;

    Connection() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(server, 4);
        socklen_t length = sizeof address;
        getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        sockaddr_in mine{};
        length = sizeof mine;
        getsockname(client, reinterpret_cast<sockaddr*>(&mine), &length);
        std::memcpy(local.data(), &mine.sin_addr, 4);
        std::memcpy(remote.data(), &address.sin_addr, 4);
        localPort = ntohs(mine.sin_port);
        remotePort = ntohs(address.sin_port);
    }
    ~Connection() {
        close(client);
        close(server);
    }
};

/// A cache that has scanned the crowded process table once, finding a socket of this process.
struct PrimedCache {
    Crowd& children = crowd();
    SocketOwnerCache cache;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    PrimedCache() { cache.processFor(inodeOf(fd), geteuid()); }
    ~PrimedCache() { close(fd); }
};

/// One lookup, the only part of an iteration that is timed.
void timedLookup(benchmark::State& state, SocketOwnerCache& cache, std::uint64_t inode) {
    state.ResumeTiming();
    benchmark::DoNotOptimize(cache.processFor(inode, geteuid()));
    state.PauseTiming();
}

// The hot path: a socket the cache knows, checked against the running process.
void BM_OwnerCacheHit(benchmark::State& state) {
    crowd();
    SocketOwnerCache cache;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    std::uint64_t inode = inodeOf(fd);
    cache.processFor(inode, geteuid());
    for (auto _ : state) benchmark::DoNotOptimize(cache.processFor(inode, geteuid()));
    close(fd);
}
BENCHMARK(BM_OwnerCacheHit);

// What a flow costs the filter on a hit: sock_diag's lookup of the TCP socket, the cache, the
// token.
void BM_FindSocketOwnerHit(benchmark::State& state) {
    crowd();
    SocketOwnerCache cache;
    Connection c;
    findSocketOwner(AF_INET, IPPROTO_TCP, c.local, c.localPort, c.remote, c.remotePort, cache);
    for (auto _ : state) {
        SocketOwner owner = findSocketOwner(AF_INET, IPPROTO_TCP, c.local, c.localPort, c.remote,
                                            c.remotePort, cache);
        benchmark::DoNotOptimize(auditTokenFor(owner));
    }
}
BENCHMARK(BM_FindSocketOwnerHit);

// A fresh socket of a process already known to hold sockets (a new connection of an app that
// talks on the network): its fd table is read again.
void BM_OwnerMissKnownProcess(benchmark::State& state) {
    PrimedCache primed;
    for (auto _ : state) {
        state.PauseTiming();
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        timedLookup(state, primed.cache, inodeOf(fd));
        close(fd);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OwnerMissKnownProcess);

// The fallback: every process's fd table (this is also what each new flow cost before the
// cache). A socket no process holds goes through all steps.
void BM_OwnerMissFullScan(benchmark::State& state) {
    crowd();
    SocketOwnerCache cache(SocketOwnerCache::Options{"/proc", std::chrono::milliseconds(0)});
    for (auto _ : state) benchmark::DoNotOptimize(cache.processFor(1, geteuid()));
}
BENCHMARK(BM_OwnerMissFullScan);

/// The kernel's socket creation hook, loaded once for the benchmarks that use it; none (and
/// those benchmarks skip) without the privilege.
std::shared_ptr<SocketCreationHook> creationHook() {
    static std::string whyNot;
    static std::shared_ptr<SocketCreationHook> hook = SocketCreationHook::load(whyNot);
    return hook;
}

/// Gives `cache` the creation hook when `state.range(0)` is 1; false, with the benchmark
/// skipped, when the hook can't load here.
bool hookIfAsked(benchmark::State& state, SocketOwnerCache& cache) {
    auto hook = state.range(0) ? creationHook() : nullptr;
    if (state.range(0) && !hook) {
        state.SkipWithError("the creation hook can't load here");
        return false;
    }
    cache.setCreators(hook);
    return true;
}

/// A brand-new TCP connection of this process, as its first packet reaches the filter: with the
/// creation hook (`state.range(0)` 1) or from /proc alone (0).
void BM_FindSocketOwnerNewConnection(benchmark::State& state) {
    PrimedCache primed;
    if (!hookIfAsked(state, primed.cache)) return;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Connection c;
            state.ResumeTiming();
            SocketOwner owner = findSocketOwner(AF_INET, IPPROTO_TCP, c.local, c.localPort,
                                                c.remote, c.remotePort, primed.cache);
            benchmark::DoNotOptimize(auditTokenFor(owner));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["fromHook"] = static_cast<double>(primed.cache.counters().fromCreators);
}
BENCHMARK(BM_FindSocketOwnerNewConnection)->Arg(0)->Arg(1);

/// The same connection told by the hook's record of its connect, as the filter now takes the
/// first packet of an outbound TCP connection: no sock_diag round trip.
void BM_FindConnectingSocketOwnerNewConnection(benchmark::State& state) {
    PrimedCache primed;
    auto hook = creationHook();
    if (!hook || !hook->connectsWhyNot().empty()) {
        state.SkipWithError("TCP connects aren't recorded here");
        return;
    }
    primed.cache.setCreators(hook);
    const std::uint64_t netns = currentNetnsCookie();
    for (auto _ : state) {
        state.PauseTiming();
        {
            Connection c;
            state.ResumeTiming();
            auto owner = findConnectingSocketOwner(netns, AF_INET, c.local, c.localPort, c.remote,
                                                   c.remotePort, geteuid(), primed.cache);
            if (!owner) {
                state.SkipWithError("the connect was not told");
                break;
            }
            benchmark::DoNotOptimize(auditTokenFor(*owner));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["fromConnects"] = static_cast<double>(primed.cache.counters().fromConnects);
}
BENCHMARK(BM_FindConnectingSocketOwnerNewConnection);

struct SocketFacts {
    std::uint64_t inode = 0;
    std::uint64_t cookie = 0;
};

// A socket of a process started since the last look: /proc listed and the new fd table read
// (`state.range(0)` 0), or the process named by the creation hook (1).
void BM_OwnerMissNewProcess(benchmark::State& state) {
    PrimedCache primed;
    if (!hookIfAsked(state, primed.cache)) return;
    for (auto _ : state) {
        state.PauseTiming();
        {
            testing::HoldingChild<SocketFacts> child([] {
                int fd = socket(AF_INET, SOCK_DGRAM, 0);
                std::uint64_t cookie = 0;
                socklen_t size = sizeof cookie;
                getsockopt(fd, SOL_SOCKET, SO_COOKIE, &cookie, &size);
                return SocketFacts{inodeOf(fd), cookie};
            });
            if (child.value().inode == 0) state.SkipWithError("child");
            state.ResumeTiming();
            benchmark::DoNotOptimize(
                primed.cache.processFor(child.value().inode, geteuid(), child.value().cookie));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["fromHook"] = static_cast<double>(primed.cache.counters().fromCreators);
}
BENCHMARK(BM_OwnerMissNewProcess)->Arg(0)->Arg(1)->Iterations(300);

}  // namespace
}  // namespace velmora
