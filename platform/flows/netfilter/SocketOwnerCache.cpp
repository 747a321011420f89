/*
 * Maps a socket's inode to the process that holds it, by reading fd tables under /proc and
 * remembering what they showed. A lookup tries the remembered maps first, then the recorded
 * creator of the socket, and at last a staged scan that widens from recently useful processes to
 * all of them. A remembered process is checked against its /proc directory before it is returned,
 * so a reused pid is noticed. mapMutex_ guards the maps and is not held while /proc is read;
 * scanMutex_ lets one staged scan run at a time. A lookup by a connection's two ends uses the
 * recorded connects and creators and does not scan.
 */
#include "platform/flows/netfilter/SocketOwnerCache.hpp"

#include "platform/flows/netfilter/SocketCreationHook.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <tuple>

namespace velmora {
namespace {

// An int takes at most 11 characters, so 16 bytes leave room for the terminating zero that the *at
// calls need.
struct PidText {
    char text[16];
    explicit PidText(int pid) { *std::to_chars(text, text + sizeof text - 1, pid).ptr = 0; }
};

// The whole text must be decimal digits: "12a", " 12", "-1", an empty text and a value beyond 64
// bits all give none.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

/// Field 22 of a /proc/PID/stat text; the command name (field 2) may hold spaces and ')'.
std::optional<std::uint64_t> startTimeIn(std::string_view stat) {
    // Searching from the end skips a ')' inside the name: in "42 (a) b) S 1 ..." the last ')'
    // closes the name, and the next word, "S", is field 3.
    auto close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::size_t pos = close + 1;
    for (int field = 3; field <= 22; ++field) {
        pos = stat.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos) return std::nullopt;
        // With no separator left, find_first_of gives npos, which min turns into the end of the
        // text.
        std::size_t end = std::min(stat.find_first_of(" \n", pos), stat.size());
        if (field == 22) return number(stat.substr(pos, end - pos));
        pos = end;
    }
    return std::nullopt;
}

// The path is relative to `dirfd`, so a caller holding a handle on a process's directory reads
// that very process, not a later one with its pid. One read is enough, since only the first 22
// fields are needed and they fit the buffer.
std::optional<std::uint64_t> readStartTime(int dirfd, const char* path) {
    int fd = openat(dirfd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[1024];
    ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n <= 0) return std::nullopt;
    return startTimeIn(std::string_view(buffer, static_cast<std::size_t>(n)));
}

/// The inode in a "socket:[N]" link text.
std::optional<std::uint64_t> socketInode(std::string_view link) {
    constexpr std::string_view prefix = "socket:[";
    // The length must exceed the prefix and bracket together, 9 characters, so that the
    // subtraction below leaves at least one digit: "socket:[12345]" has 14 characters, and 14 - 8
    // - 1 gives the 5 digits.
    if (link.size() <= prefix.size() + 1 || link.substr(0, prefix.size()) != prefix ||
        link.back() != ']')
        return std::nullopt;
    return number(link.substr(prefix.size(), link.size() - prefix.size() - 1));
}

// Inode and change time together tell one making of a /proc/PID directory from another. An equal
// stamp means the same process; a different one proves nothing yet, see stillRuns.
template <typename Stamp>
Stamp stampOf(const struct stat& info) {
    return {info.st_ino, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

// Gives 0 for names that are not pids, such as "self" or "sys", which callers take as "skip this
// entry".
int parsePid(const char* name) {
    if (name[0] < '1' || name[0] > '9') return 0;
    auto value = number(name);
    return value && *value < 0x7fffffff ? static_cast<int>(*value) : 0;
}

}  // namespace

// Reads the real /proc, whatever procRoot a cache was given.
std::optional<std::uint64_t> processStartTime(int pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    return readStartTime(AT_FDCWD, path);
}

SocketOwnerCache::SocketOwnerCache() : SocketOwnerCache(Options{}) {}

// With the usual 100 ticks a second this is 10,000,000 ns; the same rate stands in when sysconf
// fails.
std::uint64_t nanosecondsPerClockTick() {
    long ticks = sysconf(_SC_CLK_TCK);
    return 1'000'000'000ull / static_cast<std::uint64_t>(ticks > 0 ? ticks : 100);
}

SocketOwnerCache::SocketOwnerCache(Options options)
    : options_(std::move(options)), nanosecondsPerTick_(nanosecondsPerClockTick()) {
    // The argument has been moved from by now, hence options_. If the open fails, procFd_ stays -1
    // and the relative opens and stats through it fail, so lookups end with none.
    procFd_ = open(options_.procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

SocketOwnerCache::~SocketOwnerCache() {
    if (procFd_ >= 0) close(procFd_);
}

SocketOwnerCache& SocketOwnerCache::shared() {
    static SocketOwnerCache cache;
    return cache;
}

// The counters are loaded one after another, so while lookups run the result need not show a
// single moment.
SocketOwnerCache::Counters SocketOwnerCache::counters() const {
    return {hits_.load(),      staleHits_.load(),    partialScans_.load(),
            fullScansStarted_.load(), notFound_.load(), fromCreators_.load(),
            creatorsRejected_.load(), fromConnects_.load()};
}

// Held weakly: the cache does not keep the source loaded, and once its last holder lets go,
// lookups carry on without it.
void SocketOwnerCache::setCreators(std::weak_ptr<const SocketCreators> creators) {
    std::lock_guard lock(creatorsMutex_);
    creators_ = std::move(creators);
}

std::optional<SocketProcess> SocketOwnerCache::processFor(std::uint64_t inode,
                                                          std::optional<std::uint32_t> uid) {
    // Cookie 0 stands for "not known" and skips the creators.
    return processFor(inode, uid, 0);
}

// Lookups that miss queue on scanMutex_, and one scan can answer several of them. The count of
// full scans is taken before waiting: if it was 5 on arrival and is 6 once the lock is held, a
// full scan began after this socket was asked about, so its miss counts for this lookup too and no
// second scan is made.
std::optional<SocketProcess> SocketOwnerCache::processFor(std::uint64_t inode,
                                                          std::optional<std::uint32_t> uid,
                                                          std::uint64_t cookie) {
    if (auto process = knownProcessFor(inode, cookie)) return process;
    const std::uint64_t scansAtArrival = fullScansStarted_.load();
    std::lock_guard scan(scanMutex_);
    if (auto process = cached(inode)) return process;  // found by the scan just waited for
    if (fullScansStarted_.load() == scansAtArrival) {
        if (auto process = scanFor(inode, uid)) return process;
    }
    // A full scan that began after this socket was asked about did not find it.
    ++notFound_;
    return std::nullopt;
}

// The quick part of the lookup: it never lists /proc or waits for a scan, and at most rereads one
// process's fd table through creatorProcess.
std::optional<SocketProcess> SocketOwnerCache::knownProcessFor(std::uint64_t inode,
                                                               std::uint64_t cookie) {
    if (auto process = cached(inode)) {
        ++hits_;
        return process;
    }
    if (cookie != 0) {
        if (auto process = fromCreators(inode, cookie)) {
            ++fromCreators_;
            return process;
        }
    }
    return std::nullopt;
}

// Copies the entry under the shared lock and checks it after letting go, so that file system calls
// do not hold up writers. Because the maps may change in between, the later updates look the
// holder up again and compare its start time.
std::optional<SocketProcess> SocketOwnerCache::cached(std::uint64_t inode) {
    SocketProcess process;
    DirectoryStamp stamp;
    {
        std::shared_lock lock(mapMutex_);
        auto at = inodes_.find(inode);
        if (at == inodes_.end()) return std::nullopt;
        auto holder = holders_.find(at->second);
        if (holder == holders_.end()) return std::nullopt;
        process = {at->second, holder->second.startTime, holder->second.uid};
        stamp = holder->second.stamp;
    }
    const DirectoryStamp seen = stamp;
    if (!stillRuns(process, stamp)) {
        ++staleHits_;
        // All inodes filed under the ended process go at once, so its other sockets do not each
        // need a failed check.
        forget(process.pid, process.startTime);
        return std::nullopt;
    }
    if (!(stamp == seen)) {  // the directory was made again: keep the hot path short
        std::unique_lock lock(mapMutex_);
        auto holder = holders_.find(process.pid);
        if (holder != holders_.end() && holder->second.startTime == process.startTime)
            holder->second.stamp = stamp;
    }
    return process;
}

// One stat settles the common case. On true, `process` carries the current owner and `stamp` the
// current directory; on false, `process` may already hold another process's uid, so the caller
// must drop it.
bool SocketOwnerCache::stillRuns(SocketProcess& process, DirectoryStamp& stamp) const {
    PidText pid(process.pid);
    // The directory's owner is the process's effective user.
    struct stat info {};
    if (fstatat(procFd_, pid.text, &info, 0) != 0) return false;
    process.uid = info.st_uid;
    auto now = stampOf<DirectoryStamp>(info);
    if (now == stamp) return true;
    // Made again (the kernel dropped it from its cache) or another process: the start time,
    // read after the owner, proves the one or the other.
    char path[32];
    std::snprintf(path, sizeof path, "%s/stat", pid.text);
    auto start = readStartTime(procFd_, path);
    if (!start || *start != process.startTime) return false;
    stamp = now;
    return true;
}

std::shared_ptr<const SocketCreators> SocketOwnerCache::creators() const {
    std::lock_guard lock(creatorsMutex_);
    // The returned pointer keeps the source alive for the whole call, even if its last other
    // holder lets go meanwhile.
    return creators_.lock();
}

std::optional<SocketProcess> SocketOwnerCache::fromCreators(std::uint64_t inode,
                                                            std::uint64_t cookie) {
    std::shared_ptr<const SocketCreators> source = creators();
    if (!source) return std::nullopt;
    auto creator = source->creator(cookie);
    if (!creator || creator->pid <= 0) return std::nullopt;
    return creatorProcess(*creator, inode);
}

// Goes from the connection's ends to the socket's cookie, then from the cookie to the process. A
// creator noted at 900 fits a connect at 1000; one noted at 1100 belongs to a later call on that
// socket and is refused.
std::optional<SocketOwnerCache::ConnectingProcess> SocketOwnerCache::connectingProcessFor(
    std::uint64_t netns, int family, const std::array<std::uint8_t, 16>& local,
    std::uint16_t localPort, const std::array<std::uint8_t, 16>& remote,
    std::uint16_t remotePort) {
    std::shared_ptr<const SocketCreators> source = creators();
    if (!source) return std::nullopt;
    auto connected = source->connectedSocket(netns, family, local, localPort, remote, remotePort);
    if (!connected) return std::nullopt;
    auto creator = source->creator(connected->cookie);
    // The creator seen at this connect or before it: a later one would be of another connect.
    if (!creator || creator->pid <= 0 || creator->bootNanoseconds > connected->bootNanoseconds)
        return std::nullopt;
    // No inode is known here, so a process that began in the same tick as the event cannot be
    // confirmed and gives none.
    auto process = creatorProcess(*creator, 0);
    if (!process) return std::nullopt;
    ++fromConnects_;
    return ConnectingProcess{connected->cookie, *process};
}

std::optional<SocketProcess> SocketOwnerCache::creatorProcess(const SocketCreator& creator,
                                                              std::uint64_t inode) {
    // The process now running under that pid: one seen before when its /proc directory is
    // still the one seen (one stat), else read afresh through one directory handle.
    std::optional<SocketProcess> process;
    DirectoryStamp stamp;
    {
        // makers_ keeps processes read here for a creator, which may have no entry in holders_.
        // `known` points into the maps, so its values are copied before the lock ends.
        std::shared_lock lock(mapMutex_);
        const Holder* known = nullptr;
        if (auto holder = holders_.find(creator.pid); holder != holders_.end())
            known = &holder->second;
        else if (auto maker = makers_.find(creator.pid); maker != makers_.end())
            known = &maker->second;
        if (known) {
            process = SocketProcess{creator.pid, known->startTime, known->uid};
            stamp = known->stamp;
        }
    }
    if (!process || !stillRuns(*process, stamp)) {
        PidText text(creator.pid);
        int dirfd = openat(procFd_, text.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirfd < 0) {
            ++creatorsRejected_;  // ended
            return std::nullopt;
        }
        struct stat info {};
        auto start = readStartTime(dirfd, "stat");
        bool read = fstat(dirfd, &info) == 0 && start;
        close(dirfd);
        if (!read) {
            ++creatorsRejected_;
            return std::nullopt;
        }
        process = SocketProcess{creator.pid, *start, info.st_uid};
        // This lock must end with the block: rereadHolds below takes the same mutex.
        std::unique_lock lock(mapMutex_);
        // Emptying the full map bounds its size, and costs no more than reading those processes
        // again.
        if (makers_.size() >= kMakers) makers_.clear();
        Holder& maker = makers_[creator.pid];
        maker.startTime = *start;
        maker.uid = info.st_uid;
        maker.stamp = stampOf<DirectoryStamp>(info);
    }

    // The start time counts clock ticks since boot: the process began within that tick.
    const std::uint64_t begunAfter = process->startTime * nanosecondsPerTick_;
    const std::uint64_t begunBy = begunAfter + nanosecondsPerTick_;
    if (begunBy <= creator.bootNanoseconds) {
        // Running since before the socket was made or connected: the very process that did
        // it, since a pid names one running process at a time.
        return process;
    }
    if (begunAfter > creator.bootNanoseconds) {
        ++creatorsRejected_;  // the pid was given to a newer process
        return std::nullopt;
    }
    // Begun in the same tick as the socket: only its fd table can tell.
    if (inode != 0 && rereadHolds(creator.pid, inode)) {
        if (auto found = foundByScan(inode)) return found;
    }
    ++creatorsRejected_;
    return std::nullopt;
}

// The start time guards against dropping a newer process that was filed under the same pid since
// the caller looked.
void SocketOwnerCache::forget(int pid, std::uint64_t startTime) {
    std::unique_lock lock(mapMutex_);
    auto holder = holders_.find(pid);
    if (holder == holders_.end() || holder->second.startTime != startTime) return;
    for (auto inode : holder->second.inodes) {
        auto at = inodes_.find(inode);
        // A socket shared by several processes may be filed under another pid; that entry stays.
        if (at != inodes_.end() && at->second == pid) inodes_.erase(at);
    }
    holders_.erase(holder);
}

// A process without sockets, or whose fd directory cannot be opened, gives a result with an empty
// inode list and no start time; none means that it ended.
std::optional<SocketOwnerCache::ScanResult> SocketOwnerCache::readProcess(int pid) const {
    PidText text(pid);
    // Every fact through one directory handle: it stops answering once this process ends,
    // even when its pid is given to another.
    int dirfd = openat(procFd_, text.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return std::nullopt;
    ScanResult result{pid, {}};
    int fdDir = openat(dirfd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here closedir closes fdDir as well; it is closed by hand only when fdopendir fails.
    if (DIR* fds = fdDir >= 0 ? fdopendir(fdDir) : nullptr) {
        char link[64];
        while (dirent* entry = readdir(fds)) {
            if (entry->d_name[0] == '.') continue;
            ssize_t n = readlinkat(fdDir, entry->d_name, link, sizeof link);
            // A link text that fills the buffer may be cut short, and is far longer than a
            // socket's.
            if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) continue;
            if (auto inode = socketInode(std::string_view(link, static_cast<std::size_t>(n))))
                result.holder.inodes.push_back(*inode);
        }
        closedir(fds);
    } else if (fdDir >= 0) {
        close(fdDir);
    }
    if (!result.holder.inodes.empty()) {
        struct stat info {};
        auto start = readStartTime(dirfd, "stat");
        if (fstat(dirfd, &info) != 0 || !start) {
            close(dirfd);
            return std::nullopt;  // ended meanwhile
        }
        result.holder.startTime = *start;
        result.holder.uid = info.st_uid;
        result.holder.stamp = stampOf<DirectoryStamp>(info);
    }
    close(dirfd);
    return result;
}

// Replaces what was known of the processes in `looked`, or of all with `everyPid`, by `results`. A
// pid that was looked at but has no sockets or no result therefore disappears. The inode lists are
// moved out of `results`.
void SocketOwnerCache::remember(std::vector<ScanResult>& results, const std::vector<int>& looked,
                                bool everyPid) {
    std::unique_lock lock(mapMutex_);
    // Saved before the old entries go, and only for the same start time, so a new process under an
    // old pid does not inherit its rank.
    std::unordered_map<int, std::uint64_t> lastUsed;
    for (const auto& result : results) {
        auto holder = holders_.find(result.pid);
        if (holder != holders_.end() && holder->second.startTime == result.holder.startTime)
            lastUsed[result.pid] = holder->second.lastUsed;
    }
    if (everyPid) {
        holders_.clear();
        inodes_.clear();
    }
    for (int pid : looked) {
        auto holder = holders_.find(pid);
        if (holder == holders_.end()) continue;
        for (auto inode : holder->second.inodes) {
            auto at = inodes_.find(inode);
            if (at != inodes_.end() && at->second == pid) inodes_.erase(at);
        }
        holders_.erase(holder);
    }
    for (auto& result : results) {
        if (result.holder.inodes.empty()) continue;
        // The first process filed for a shared socket stays: if pids 10 and 20 both hold inode 500
        // and 10 came first, 500 leads to 10, and dropping 20 leaves it alone.
        for (auto inode : result.holder.inodes) inodes_.try_emplace(inode, result.pid);
        if (auto used = lastUsed.find(result.pid); used != lastUsed.end())
            result.holder.lastUsed = used->second;
        holders_[result.pid] = std::move(result.holder);
    }
}

std::vector<int> SocketOwnerCache::listPids() const {
    std::vector<int> pids;
    // Opening "." gives a handle with its own read position, which closedir can close without
    // touching procFd_; a dup would share the position.
    int fd = openat(procFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) close(fd);
        return pids;
    }
    while (dirent* entry = readdir(dir))
        if (int pid = parsePid(entry->d_name)) pids.push_back(pid);
    closedir(dir);
    return pids;
}

// Raises the holder's rank for later scans, so a process whose sockets are being asked about is
// reread early next time.
std::optional<SocketProcess> SocketOwnerCache::foundByScan(std::uint64_t inode) {
    auto process = cached(inode);
    if (process) {
        std::unique_lock lock(mapMutex_);
        auto holder = holders_.find(process->pid);
        if (holder != holders_.end()) holder->second.lastUsed = ++uses_;
    }
    return process;
}

bool SocketOwnerCache::rereadHolds(int pid, std::uint64_t inode) {
    std::vector<ScanResult> one;
    if (auto result = readProcess(pid)) one.push_back(std::move(*result));
    // Must be settled before remember, which moves the inode list away. When the process has
    // ended, `one` is empty and its old entry is dropped all the same.
    bool holds = !one.empty() && std::find(one[0].holder.inodes.begin(), one[0].holder.inodes.end(),
                                           inode) != one[0].holder.inodes.end();
    remember(one, {pid});
    return holds;
}

// The caller must hold scanMutex_, as listed_ and lastFullScan_ have no lock of their own here.
// The first call has no listing to compare with and goes straight to the full scan.
std::optional<SocketProcess> SocketOwnerCache::scanFor(std::uint64_t inode,
                                                       std::optional<std::uint32_t> uid) {
    if (!listed_.empty()) {
        // Processes known to hold sockets, the socket's user's first and the most recently
        // found first: a process that talks on the network is the likeliest to have opened
        // another socket.
        std::vector<std::tuple<bool, std::uint64_t, int>> holders;
        {
            std::shared_lock lock(mapMutex_);
            for (const auto& [pid, holder] : holders_)
                holders.emplace_back(!uid || holder.uid == *uid, holder.lastUsed, pid);
        }
        // Descending by user match, then by last use: (true, 9) comes before (true, 3), and both
        // before (false, 50). Without a uid all count as matching.
        std::sort(holders.begin(), holders.end(), std::greater<>());
        // 1. The few most recently found (reading one fd table costs less than listing /proc).
        std::size_t recent = std::min(holders.size(), kRecentHolders);
        for (std::size_t i = 0; i < recent; ++i) {
            // Holding the inode is not enough: foundByScan checks that the process still runs, and
            // if not the search goes on.
            if (rereadHolds(std::get<2>(holders[i]), inode))
                if (auto process = foundByScan(inode)) return ++partialScans_, process;
        }
        // 2. Processes that appeared since the last listing, and those that went away.
        std::vector<int> pids = listPids();
        std::vector<int> looked;
        std::vector<ScanResult> results;
        std::unordered_set<int> now(pids.begin(), pids.end());
        for (int pid : listed_)
            if (!now.count(pid)) looked.push_back(pid);
        for (int pid : pids) {
            // A pid in both listings is passed over, even if a new process has taken it; steps 3
            // and 4 reread such pids.
            if (listed_.count(pid)) continue;
            looked.push_back(pid);
            if (auto result = readProcess(pid)) results.push_back(std::move(*result));
        }
        // Only now, since the loops above compare against the previous listing.
        listed_ = std::move(now);
        remember(results, looked);
        if (auto process = foundByScan(inode)) return ++partialScans_, process;
        // 3. The other processes known to hold sockets.
        for (std::size_t i = recent; i < holders.size(); ++i) {
            if (rereadHolds(std::get<2>(holders[i]), inode))
                if (auto process = foundByScan(inode)) return ++partialScans_, process;
        }
    }

    // 4. Every process, at most once per interval.
    auto now = std::chrono::steady_clock::now();
    if (lastFullScan_ && now < *lastFullScan_ + options_.fullScanInterval) {
        // Sleeps with scanMutex_ held, so other missed lookups wait too and can share the result.
        // Were the interval 500 ms and the last scan begun 200 ms ago, this would wait 300 ms.
        // Lookups answered from the maps are not held up.
        std::this_thread::sleep_until(*lastFullScan_ + options_.fullScanInterval);
        now = std::chrono::steady_clock::now();
    }
    lastFullScan_ = now;
    // Counted before the listing: processFor takes a changed count as proof that the scan began
    // after its own arrival.
    ++fullScansStarted_;
    std::vector<int> pids = listPids();
    std::vector<ScanResult> results;
    for (int pid : pids)
        if (auto result = readProcess(pid)) results.push_back(std::move(*result));
    listed_ = std::unordered_set<int>(pids.begin(), pids.end());
    remember(results, {}, true);
    return foundByScan(inode);
}

}  // namespace velmora
