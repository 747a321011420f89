/*
 * Turns a pid, a pidfd or a socket peer into an audit token, and judges the program behind a
 * token, or a plain file, by its bytes. codeFacts ties one /proc directory to the token by start
 * time and euid, then hands the executable, its path and signs of interference to executableFacts.
 * That looks the digests up in the trust manifests and in dpkg's records, and for a
 * manifest-trusted running program examines its mapped files too. processSatisfies applies a
 * compiled requirement to the outcome; peerSatisfies and socketPeerSatisfies first make the token.
 * Digests are cached under a mutex by file metadata.
 */
#include "platform/identity/LinuxCodeIdentity.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/crypto/Crypto.hpp"

namespace velmora {
namespace {

constexpr int kSoPeerPidfd = 77;  // SO_PEERPIDFD (Linux 6.5), not yet in every libc's headers

// Owns one descriptor, so the many early returns below need no cleanup; a negative number means
// empty. Copying is deleted because two owners would close the same number twice, the second time
// perhaps hitting a descriptor opened in between. Functions can still return an Fd by value, since
// the returned temporary is constructed in place.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_;
};

// Reads chunk by chunk until end of file instead of asking for the size, because /proc files
// report a size of 0. The limit is tested before each read, so the result can exceed it by up to
// 4095 bytes.
std::optional<std::string> readAt(int dirfd, const char* name, size_t limit = 1 << 20) {
    Fd fd(::openat(dirfd, name, O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string out;
    char buf[4096];
    while (out.size() < limit) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            // A signal arrived before any data was transferred, so repeating the read loses
            // nothing.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Field 22 of /proc/PID/stat; the command name (field 2) may hold spaces and parentheses.
std::optional<uint64_t> startTimeFrom(const std::string& stat) {
    // The last parenthesis ends the name, because the fields after it hold none. For "42 (a) b) S
    // 1 ..." the scan starts at " S 1", with S as field 3.
    auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    size_t pos = close + 1;
    // After ")" come fields 3, 4, ...; field 22 is the 20th of them.
    for (int field = 3; field <= 22; ++field) {
        pos = stat.find_first_not_of(' ', pos);
        if (pos == std::string::npos) return std::nullopt;
        size_t end = stat.find(' ', pos);
        // The wanted field may run to the end of the text, so a missing space is accepted here;
        // for an earlier field it means that the line is too short.
        if (field == 22) {
            std::string text =
                stat.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            // stoull would accept "-1" and wrap it to a huge number, and would throw on text
            // without digits, so only plain digits get through.
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            return std::stoull(text);
        }
        if (end == std::string::npos) return std::nullopt;
        pos = end;
    }
    return std::nullopt;
}

// A "Name:\tv1\tv2..." line of /proc/PID/status, as numbers.
std::vector<uint64_t> statusNumbers(const std::string& status, std::string_view name) {
    std::vector<uint64_t> values;
    size_t pos = 0;
    while (pos < status.size()) {
        size_t end = status.find('\n', pos);
        std::string_view line(status.data() + pos,
                              (end == std::string::npos ? status.size() : end) - pos);
        // The name is compared at the start of the line and must be followed by a colon, so "Pid"
        // matches "Pid:" but neither "TracerPid:" nor "PidX:".
        if (line.size() > name.size() && line.substr(0, name.size()) == name &&
            line[name.size()] == ':') {
            std::string rest(line.substr(name.size() + 1));
            size_t i = 0;
            while (i < rest.size()) {
                while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
                size_t j = i;
                while (j < rest.size() && rest[j] >= '0' && rest[j] <= '9') ++j;
                // Reading stops at the first thing that is not a digit. "1000 0 0 0" gives four
                // numbers, while "-1" gives an empty list, which auditTokenForPidfd relies on.
                if (j == i) break;
                values.push_back(std::stoull(rest.substr(i, j - i)));
                i = j;
            }
            return values;
        }
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return values;
}

// The start time tells a process from a later one that got the same pid. A tracer of 0 means that
// no process is attached by ptrace.
struct ProcFacts {
    uint64_t startTime = 0;
    uint32_t euid = 0;
    uint64_t tracer = 0;
};

std::optional<ProcFacts> procFacts(int dirfd) {
    auto stat = readAt(dirfd, "stat");
    auto status = readAt(dirfd, "status");
    if (!stat || !status) return std::nullopt;
    auto start = startTimeFrom(*stat);
    auto uids = statusNumbers(*status, "Uid");
    // The Uid line lists the real uid first and the effective one second, hence at least two
    // numbers and index 1. "Uid: 1000 0 0 0" gives an euid of 0.
    if (!start || uids.size() < 2) return std::nullopt;
    auto tracer = statusNumbers(*status, "TracerPid");
    return ProcFacts{*start, static_cast<uint32_t>(uids[1]), tracer.empty() ? 0 : tracer[0]};
}

// The open directory stays bound to the process it was opened for: once that process is gone,
// reads through it fail, even when the pid has been given out again.
Fd openProcDir(int pid) {
    std::string path = "/proc/" + std::to_string(pid);
    return Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The dynamic loader's variables that put foreign code into a process at start.
bool loaderSteered(const std::string& environ) {
    size_t pos = 0;
    while (pos < environ.size()) {
        size_t end = environ.find('\0', pos);
        std::string_view entry(environ.data() + pos,
                               (end == std::string::npos ? environ.size() : end) - pos);
        for (std::string_view var : {"LD_PRELOAD=", "LD_AUDIT="}) {
            // Something must follow the equals sign: a bare "LD_PRELOAD=" names no library and
            // does not count. Entries are separated by NUL bytes, so a variable's name is looked
            // for only at the start of an entry.
            if (entry.size() > var.size() && entry.substr(0, var.size()) == var) return true;
        }
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return false;
}

std::string baseName(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The dynamic loader run as a program executes whatever file it is given.
bool isDynamicLoader(std::string_view name) {
    // Both conditions are needed: "ld-linux-x86-64.so.2" matches, while "ld-tool" and "libfoo.so"
    // do not.
    return name.substr(0, 3) == "ld-" && name.find(".so") != std::string_view::npos;
}

// Device and inode identify a file whatever path leads to it. A failed fstat gives {0, 0}, which
// cannot equal the id of a mapped file, because mappings with inode 0 are skipped before the
// comparison.
std::pair<uint64_t, uint64_t> st_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

}  // namespace

std::optional<std::string> auditTokenForPid(int pid) {
    if (pid <= 0) return std::nullopt;
    Fd dir = openProcDir(pid);
    if (!dir) return std::nullopt;
    auto facts = procFacts(dir.get());
    if (!facts) return std::nullopt;
    // The uid in the token is the effective one. codeFacts compares it again, so a token stops
    // matching when its process changes its euid.
    return makeAuditToken({pid, facts->startTime, facts->euid});
}

std::optional<std::string> auditTokenForPidfd(int pidfd) {
    auto info = readAt(AT_FDCWD, ("/proc/self/fdinfo/" + std::to_string(pidfd)).c_str());
    if (!info) return std::nullopt;
    auto pid = statusNumbers(*info, "Pid");
    // The kernel prints -1 here once the process has been reaped, which statusNumbers turns into
    // an empty list, and 0 when the process is not visible from this pid namespace.
    if (pid.empty() || pid[0] == 0) return std::nullopt;
    auto token = auditTokenForPid(static_cast<int>(pid[0]));
    // Still running, so the pid read above was this process's and not a successor's.
    pollfd p{pidfd, POLLIN, 0};
    // A pidfd becomes readable when its process exits, so 0 ready descriptors means that it still
    // runs. This has to follow the token's creation: if checked earlier, the process could exit
    // and its pid be reused before /proc was opened.
    if (::poll(&p, 1, 0) != 0) return std::nullopt;
    return token;
}

std::optional<std::string> auditTokenForSocketPeer(int socketFd) {
    int pidfd = -1;
    socklen_t len = sizeof pidfd;
    if (::getsockopt(socketFd, SOL_SOCKET, kSoPeerPidfd, &pidfd, &len) == 0 && pidfd >= 0) {
        // getsockopt installed a new descriptor in this process, which has to be closed here. Once
        // there is a pidfd its answer is final; the credentials below are not tried after a
        // failure.
        Fd holder(pidfd);
        return auditTokenForPidfd(pidfd);
    }
    ucred cred{};
    len = sizeof cred;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.pid <= 0)
        return std::nullopt;
    auto token = auditTokenForPid(cred.pid);
    if (!token) return std::nullopt;
    auto parsed = parseAuditToken(*token);
    // The credentials date from when the connection was set up, and the pid may have changed hands
    // since. A different effective uid now means another process or a changed one, and both are
    // refused.
    if (!parsed || parsed->uid != cred.uid) return std::nullopt;
    return token;
}

LinuxCodeIdentity& LinuxCodeIdentity::shared() {
    static LinuxCodeIdentity instance;
    return instance;
}

// trust_ and packages_ are built from options_, not from the parameter, which has been moved from
// by then. This depends on options_ being declared before them in the class, as members are
// initialised in declaration order.
LinuxCodeIdentity::LinuxCodeIdentity(Options options)
    : options_(std::move(options)),
      trust_(options_.keys, options_.manifestDirs),
      packages_(options_.dpkgInfoDir, options_.root) {}

std::optional<CodeFacts> LinuxCodeIdentity::codeFacts(std::string_view auditToken) {
    return codeFacts(auditToken, nullptr);
}

std::optional<CodeFacts> LinuxCodeIdentity::codeFacts(std::string_view auditToken, Failure* why,
                                                      std::uint64_t maxExecutableSize) {
    auto fail = [why](Failure f) -> std::optional<CodeFacts> {
        if (why) *why = f;
        return std::nullopt;
    };
    // Set before the first return, so the caller never sees a reason left from an earlier call.
    if (why) *why = Failure::none;
    auto token = parseAuditToken(auditToken);
    if (!token) return fail(Failure::noProcess);
    Fd dir = openProcDir(token->pid);
    if (!dir) return fail(Failure::noProcess);
    auto proc = procFacts(dir.get());
    // A successor with the same pid has another start time, so an old token is not applied to it.
    if (!proc || proc->startTime != token->startTime || proc->euid != token->uid)
        return fail(Failure::noProcess);

    // This link leads to the running file itself, even after its path has been deleted or given to
    // a new file. The path read below is therefore only a name for lookups, not the source of the
    // bytes.
    Fd exe(::openat(dir.get(), "exe", O_RDONLY | O_CLOEXEC));
    if (!exe)
        return fail(errno == EACCES || errno == EPERM ? Failure::notPermitted
                                                      : Failure::noExecutable);
    struct stat exeInfo {};
    // Checked before any hashing. A file of exactly the maximum size still passes, and the default
    // maximum of UINT64_MAX lets any size through.
    if (::fstat(exe.get(), &exeInfo) == 0 &&
        static_cast<std::uint64_t>(exeInfo.st_size) > maxExecutableSize)
        return fail(Failure::tooLarge);
    char link[4096];
    ssize_t n = ::readlinkat(dir.get(), "exe", link, sizeof link - 1);
    if (n < 0) return fail(Failure::noExecutable);
    std::string path(link, static_cast<size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    // The kernel appends this to the link when the executable has been unlinked. "/usr/bin/foo
    // (deleted)" becomes "/usr/bin/foo", the form in which dpkg and the manifests list it.
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());

    auto environ = readAt(dir.get(), "environ");
    // Read once more through the same handle: all of the above belongs to the token's process.
    auto again = procFacts(dir.get());
    if (!again || again->startTime != token->startTime) return fail(Failure::noProcess);
    // An environment that cannot be read counts as steered. The tracer comes from the second
    // reading, so one attached while the facts were being gathered counts too.
    bool steered = !environ || loaderSteered(*environ) || again->tracer != 0;

    return executableFacts(exe.get(), path, dir.get(), steered);
}

std::optional<CodeFacts> LinuxCodeIdentity::fileCodeFacts(const std::string& path) {
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Without a process there are no mappings and no environment to judge, hence -1 and false.
    return executableFacts(file.get(), path, -1, false);
}

// The order of the branches decides: a trusted manifest entry for the digest wins over dpkg's
// record, that one over an untrusted entry, and a mere claim on the path comes last. A file that
// matches none of them keeps only its SHA-256 as its unique value.
CodeFacts LinuxCodeIdentity::executableFacts(int exeFd, const std::string& path, int procDir,
                                             bool steered) {
    CodeFacts facts;
    facts.path = path;
    auto digests = digestsOf(exeFd);
    if (!digests) return facts;  // no signing information at all: unsigned
    CodeSigningInfo signing;
    signing.unique = digests->sha256;

    auto trust = trust_.current();
    if (auto entry = trust->byDigest(digests->sha256); entry && entry->trusted) {
        signing.identifier = entry->identifier;
        signing.teamIdentifier = entry->team;
        // Identifier, team and anchor are filled in even for a steered process; only valid tells
        // whether they can be relied on.
        facts.valid = !steered;
        facts.anchor = entry->appStore ? CodeAnchor::vendorAppStore : CodeAnchor::vendorDeveloperID;
        // The environment can be wiped after start; what is mapped cannot be hidden.
        if (facts.valid && procDir >= 0 && !mappedCodeIsVouchedFor(procDir, st_of(exeFd), *trust))
            facts.valid = false;
    } else if (auto owner = packages_.owner(path)) {
        std::string name = baseName(path);
        // For example, /usr/bin/ls owned by coreutils becomes "deb:coreutils:ls".
        signing.identifier = "deb:" + owner->package + ":" + name;
        // A file for which dpkg recorded no checksum keeps its identifier but is not valid, since
        // nothing shows that its bytes are unchanged.
        facts.valid = owner->md5 && *owner->md5 == digests->md5 && !steered;
        // When the loader is the process's executable, the program that really runs is another
        // file, so the system anchor is withheld.
        if (!isDynamicLoader(name)) facts.anchor = CodeAnchor::system;
    } else if (entry) {
        // Signed only by a key of its own: an ad hoc signature, with no team.
        signing.identifier = entry->identifier;
        facts.valid = !steered;
    } else if (auto claim = trust->byPath(path)) {
        // A file at a path that a manifest lists, with other bytes: a broken signature.
        signing.identifier = claim->identifier;
        if (claim->trusted) signing.teamIdentifier = claim->team;
        facts.valid = false;
    }
    facts.signing = std::move(signing);
    return facts;
}

bool LinuxCodeIdentity::mappedCodeIsVouchedFor(int dirfd, std::pair<uint64_t, uint64_t> exe,
                                               const TrustStore::Index& trust) {
    // A process with many mappings can exceed readAt's default of 1 MiB, hence 16 MiB.
    auto maps = readAt(dirfd, "maps", 16 << 20);
    if (!maps) return false;
    // Starts with the executable, which the caller has already judged. A library usually has
    // several mappings, and remembering its id avoids opening and hashing it again.
    std::set<std::pair<uint64_t, uint64_t>> checked{exe};
    std::istringstream lines(*maps);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, dev, path;
        uint64_t inode = 0;
        fields >> range >> perms >> offset >> dev >> inode;
        // The rest of the line is taken whole because a path may contain spaces; std::ws removes
        // the padding before it.
        std::getline(fields >> std::ws, path);
        if (perms.size() < 3 || perms[2] != 'x' || inode == 0 || path.empty() || path[0] == '[')
            continue;
        unsigned devMajor = 0, devMinor = 0;
        if (std::sscanf(dev.c_str(), "%x:%x", &devMajor, &devMinor) != 2) return false;
        // The device is printed in hexadecimal: "08:02" gives major 8 and minor 2, which makedev
        // packs into the form of st_dev so that the id compares with st_of's result.
        std::pair<uint64_t, uint64_t> id{makedev(devMajor, devMinor), inode};
        if (checked.count(id)) continue;
        // Open the file by its path and make sure it is the very file that is mapped.
        Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        // A library that was deleted or replaced while the process kept running fails here,
        // because its path no longer leads to the mapped inode.
        if (!file || st_of(file.get()) != id) return false;
        auto digests = digestsOf(file.get());
        if (!digests) return false;
        bool vouched = false;
        if (auto entry = trust.byDigest(digests->sha256); entry && entry->trusted) vouched = true;
        if (!vouched) {
            auto owner = packages_.owner(path);
            vouched = owner && owner->md5 && *owner->md5 == digests->md5;
        }
        if (!vouched) return false;
        checked.insert(id);
    }
    return true;
}

bool LinuxCodeIdentity::processSatisfies(std::string_view auditToken,
                                         const CodeRequirement& requirement) {
    Failure why = Failure::none;
    auto facts = codeFacts(auditToken, &why, kMaxPeerExecutableSize);
    if (facts) return requirement.isSatisfiedBy(*facts);
    auto token = parseAuditToken(auditToken);
    // codeFacts reports notPermitted only after matching the token's start time and euid with the
    // live process, so the uid 0 tested here is confirmed. The other failures, such as a process
    // that is gone or a file that is too large, give false.
    return why == Failure::notPermitted && token && token->uid == 0 && ::geteuid() != 0;
}

std::optional<LinuxCodeIdentity::Digests> LinuxCodeIdentity::digestsOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // The key is taken before the contents are read. If the file is written during the hashing,
    // its change time moves on and later calls look under a new key.
    FileKey key{st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
                st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    {
        // The lock covers the lookup but not the hashing, so a large file does not hold up other
        // threads. Two threads may hash the same file at once; emplace then keeps the first
        // result.
        std::lock_guard lock(cacheMutex_);
        auto it = digests_.find(key);
        if (it != digests_.end()) return it->second;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md5(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!sha || !md5 || EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1)
        return std::nullopt;
    std::vector<char> buf(1 << 16);
    off_t offset = 0;
    for (;;) {
        // pread leaves the descriptor's own position alone, so hashing starts at byte 0 wherever
        // that position is.
        ssize_t n = ::pread(fd, buf.data(), buf.size(), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        EVP_DigestUpdate(sha.get(), buf.data(), static_cast<size_t>(n));
        EVP_DigestUpdate(md5.get(), buf.data(), static_cast<size_t>(n));
        offset += n;
    }
    // SHA-256 yields 32 raw bytes and MD5 16. The strings are sized beforehand because the final
    // calls write straight into them.
    Digests d{std::string(32, '\0'), std::string(16, '\0')};
    unsigned int len = 0;
    EVP_DigestFinal_ex(sha.get(), reinterpret_cast<unsigned char*>(d.sha256.data()), &len);
    EVP_DigestFinal_ex(md5.get(), reinterpret_cast<unsigned char*>(d.md5.data()), &len);
    std::lock_guard lock(cacheMutex_);
    if (digests_.size() >= 4096) digests_.clear();  // a bound, not a policy: rebuilt on demand
    digests_.emplace(key, d);
    return d;
}

bool peerSatisfies(int pid, uint32_t uid, int pidfd, std::string_view requirementText,
                   LinuxCodeIdentity& identity) {
    auto requirement = CodeRequirement::compile(requirementText);
    if (!requirement) return false;
    auto token = pidfd >= 0 ? auditTokenForPidfd(pidfd) : auditTokenForPid(pid);
    auto parsed = token ? parseAuditToken(*token) : std::nullopt;
    // The token may come from the pidfd, so it is checked against the pid and uid that the caller
    // was given; a pidfd for some other process is refused.
    if (!parsed || parsed->pid != pid || parsed->uid != uid) return false;
    return identity.processSatisfies(*token, *requirement);
}

bool socketPeerSatisfies(int socketFd, std::string_view requirementText,
                         LinuxCodeIdentity& identity) {
    auto requirement = CodeRequirement::compile(requirementText);
    if (!requirement) return false;
    auto token = auditTokenForSocketPeer(socketFd);
    return token && identity.processSatisfies(*token, *requirement);
}

}  // namespace velmora
