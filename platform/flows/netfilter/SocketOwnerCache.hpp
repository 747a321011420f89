#pragma once
// Which process holds a socket, by the socket's inode, answered from memory on the hot path.
//
// The cache keeps the socket inodes found in the fd tables of /proc. A hit is checked cheaply:
// the process still runs (the same /proc/PID directory, else the same start time, so a reused
// pid never inherits a dead process's sockets), and its effective user is read again. A miss
// reads, in order and until the socket turns up: the fd tables of the few processes most
// recently found holding an asked-for socket, those of processes that appeared since /proc was
// last listed, those of the other processes known to hold sockets (the socket's user's first),
// and then every process's. Full scans are rate-limited and shared: a miss waits for one that
// starts after it, and when even that does not find the socket, no process holds it.
// With a source of socket creators (the kernel's socket creation hook), a miss for a socket
// whose cookie it knows is answered from that: the recorded process, when it is still the one
// that made or connected the socket (it started before that moment), needs no /proc walk.
// Safe to call from several threads at once; misses are looked up one at a time, hits never
// wait for them.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/flows/netfilter/SocketProcess.hpp"

namespace velmora {

class SocketCreators;
struct SocketCreator;

class SocketOwnerCache {
  public:
    struct Options {
        /// Where the process table is read (a fake tree in tests).
        std::string procRoot = "/proc";
        /// Full scans start at most this often; a miss within it waits for the next one.
        std::chrono::milliseconds fullScanInterval{10};
    };
    struct Counters {
        std::uint64_t hits = 0;
        std::uint64_t staleHits = 0;     // a cached process that had ended or been replaced
        std::uint64_t partialScans = 0;  // misses answered without a full scan
        std::uint64_t fullScans = 0;
        std::uint64_t notFound = 0;
        std::uint64_t fromCreators = 0;      // misses answered by the creators source
        std::uint64_t creatorsRejected = 0;  // its process had ended, or its pid was reused
        std::uint64_t fromConnects = 0;      // connecting sockets told by their connects alone
    };

    /// A connecting TCP socket and the process that connected it.
    struct ConnectingProcess {
        std::uint64_t cookie = 0;
        SocketProcess process;
    };

    SocketOwnerCache();
    explicit SocketOwnerCache(Options options);
    ~SocketOwnerCache();
    SocketOwnerCache(const SocketOwnerCache&) = delete;
    SocketOwnerCache& operator=(const SocketOwnerCache&) = delete;

    /// The one the flow source shares, on the real /proc.
    static SocketOwnerCache& shared();

    /// The live process holding the socket `inode`; none when no process we may inspect holds
    /// it. `uid` is the socket's user, whose processes are looked at first.
    std::optional<SocketProcess> processFor(std::uint64_t inode, std::optional<std::uint32_t> uid);
    /// The same, with the socket's cookie (0 when unknown), which the creators source may know.
    std::optional<SocketProcess> processFor(std::uint64_t inode, std::optional<std::uint32_t> uid,
                                            std::uint64_t cookie);

    /// The same, only when it needs no walk of /proc: the process is cached or the creators
    /// source names it. None otherwise, and then processFor may still find it.
    std::optional<SocketProcess> knownProcessFor(std::uint64_t inode, std::uint64_t cookie);

    /// The process that connected the open TCP socket with these ends in the network namespace
    /// with cookie `netns`, from the creators source's record of the connect and of its
    /// socket's creator alone: none when it has no record, or the record is older than the
    /// socket's last connect, or only the process's fd table could prove it (then sock_diag
    /// and processFor tell).
    std::optional<ConnectingProcess> connectingProcessFor(
        std::uint64_t netns, int family, const std::array<std::uint8_t, 16>& local,
        std::uint16_t localPort, const std::array<std::uint8_t, 16>& remote,
        std::uint16_t remotePort);

    /// Where misses look first; the cache does not keep it alive (none when it has gone).
    void setCreators(std::weak_ptr<const SocketCreators> creators);

    Counters counters() const;

  private:
    /// The /proc/PID directory's inode number and creation time: made anew for every process
    /// that gets the pid, so equal ones prove the same process without reading its stat.
    struct DirectoryStamp {
        std::uint64_t inode = 0;
        std::int64_t seconds = 0, nanoseconds = 0;
        bool operator==(const DirectoryStamp&) const = default;
    };
    struct Holder {
        std::uint64_t startTime = 0;
        std::uint32_t uid = 0;
        DirectoryStamp stamp;
        std::uint64_t lastUsed = 0;  // when it was last found holding an asked-for socket
        std::vector<std::uint64_t> inodes;
    };
    struct ScanResult {
        int pid = 0;
        Holder holder;
    };
    std::optional<SocketProcess> cached(std::uint64_t inode);
    bool stillRuns(SocketProcess& process, DirectoryStamp& stamp) const;
    void forget(int pid, std::uint64_t startTime);
    std::optional<ScanResult> readProcess(int pid) const;
    /// Replaces what is known of the `looked` pids (of every pid with `everyPid`) by `results`.
    void remember(std::vector<ScanResult>& results, const std::vector<int>& looked,
                  bool everyPid = false);
    std::vector<int> listPids() const;
    std::optional<SocketProcess> foundByScan(std::uint64_t inode);
    /// Reads `pid`'s fd table again; true when it holds `inode`.
    bool rereadHolds(int pid, std::uint64_t inode);
    std::optional<SocketProcess> scanFor(std::uint64_t inode, std::optional<std::uint32_t> uid);
    /// The creators source's process for the socket, when it is proven to be the one that
    /// made or connected it. Not kept in the maps: a busy process makes sockets faster than
    /// anything would reread its fd table to forget the closed ones.
    std::optional<SocketProcess> fromCreators(std::uint64_t inode, std::uint64_t cookie);
    std::shared_ptr<const SocketCreators> creators() const;
    /// The process that made or connected a socket at `creator`'s moment, when the pid still
    /// names it; a process begun in that very tick is proven by its fd table holding `inode`
    /// (none with `inode` 0: unknown).
    std::optional<SocketProcess> creatorProcess(const SocketCreator& creator,
                                                std::uint64_t inode);

    static constexpr std::size_t kRecentHolders = 4;

    const Options options_;
    int procFd_ = -1;

    mutable std::shared_mutex mapMutex_;  // guards holders_, inodes_ and makers_
    std::unordered_map<int, Holder> holders_;
    std::unordered_map<std::uint64_t, int> inodes_;
    // Processes the creators source named, as last read (no sockets listed): checked again
    // with one stat. Forgotten all at once when full.
    std::unordered_map<int, Holder> makers_;
    static constexpr std::size_t kMakers = 1024;

    std::mutex scanMutex_;            // one miss looked up at a time; guards what follows
    std::unordered_set<int> listed_;  // the pids of the last /proc listing
    std::optional<std::chrono::steady_clock::time_point> lastFullScan_;
    std::atomic<std::uint64_t> fullScansStarted_{0};
    std::uint64_t uses_ = 0;  // guarded by mapMutex_

    mutable std::mutex creatorsMutex_;
    std::weak_ptr<const SocketCreators> creators_;
    const std::uint64_t nanosecondsPerTick_;

    mutable std::atomic<std::uint64_t> hits_{0}, staleHits_{0}, partialScans_{0}, notFound_{0},
        fromCreators_{0}, creatorsRejected_{0}, fromConnects_{0};
};

}  // namespace velmora
