#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/identity/AuditToken.hpp"
#include "platform/identity/CodeIdentity.hpp"
#include "platform/identity/CodeRequirement.hpp"
#include "platform/identity/DebianPackages.hpp"
#include "platform/crypto/TrustManifest.hpp"

// Code identity of Linux processes, read from /proc, dpkg's records and the trust manifests.
//
// Running code is the process named by the token (pid plus start time, read through one
// /proc/PID directory handle so that every fact belongs to the same process); static code is
// the executable opened through /proc/PID/exe, so the bytes judged are the bytes that run.
namespace velmora {

// The audit token of a running process; nothing when it does not exist (or has no stat).
std::optional<std::string> auditTokenForPid(int pid);
// The same for the process behind a pidfd, checked to be still alive after the pid was read.
std::optional<std::string> auditTokenForPidfd(int pidfd);
// The peer of a connected Unix-domain socket: its pidfd (SO_PEERPIDFD) where the kernel has
// one, else its credentials (SO_PEERCRED).
std::optional<std::string> auditTokenForSocketPeer(int socketFd);

// Larger than any program the maker ships (with debugging information and sanitizers).
inline constexpr std::uint64_t kMaxPeerExecutableSize = 256ull * 1024 * 1024;

class LinuxCodeIdentity final : public CodeIdentitySource {
  public:
    struct Options {
        std::vector<TrustedKey> keys;
        std::vector<std::string> manifestDirs;
        std::string dpkgInfoDir = "/var/lib/dpkg/info";
        std::string root = "/";
    };
    // The keys and manifest directories of this build: the maker's key (a build setting) and,
    // in a development build, the build tree's own key and manifests.
    static Options buildOptions();
    // One instance with the build's options, for the whole process.
    static LinuxCodeIdentity& shared();

    explicit LinuxCodeIdentity(Options options = buildOptions());

    enum class Failure { none, noProcess, notPermitted, noExecutable, tooLarge };
    std::optional<CodeFacts> codeFacts(std::string_view auditToken) override;
    // An executable larger than maxExecutableSize is not read: tooLarge.
    std::optional<CodeFacts> codeFacts(std::string_view auditToken, Failure* why,
                                       std::uint64_t maxExecutableSize = UINT64_MAX);
    // The static code of an executable file that need not be running, judged as the same
    // file's process would be; nothing when it is not a readable regular file.
    std::optional<CodeFacts> fileCodeFacts(const std::string& path);

    // The peer check of the control channel: does the process behind the token satisfy the
    // requirement? A superuser process that an unprivileged checker may not inspect passes:
    // it could do anything to the checker anyway, and only the superuser can be one. An
    // executable too large to be one of the maker's programs fails unread, so a peer cannot
    // make the check read gigabytes.
    bool processSatisfies(std::string_view auditToken, const CodeRequirement& requirement);

  private:
    struct Digests {
        std::string sha256;
        std::string md5;
    };
    // Device, inode, size, modification and change time: a file rewritten in place always
    // gets a new change time, which no process can set back.
    using FileKey = std::tuple<uint64_t, uint64_t, int64_t, int64_t, int64_t, int64_t, int64_t>;

    std::optional<Digests> digestsOf(int fd);
    // The facts of the executable open at exeFd; procDir (the process's /proc directory, or -1
    // for a file that is not running) adds the check of what the process has mapped.
    CodeFacts executableFacts(int exeFd, const std::string& path, int procDir, bool steered);
    // Every file mapped executable into the process is the executable itself, a package's
    // intact file or an executable that a trusted manifest lists.
    bool mappedCodeIsVouchedFor(int dirfd, std::pair<uint64_t, uint64_t> exe,
                                const TrustStore::Index& trust);

    Options options_;
    TrustStore trust_;
    DebianPackages packages_;
    std::mutex cacheMutex_;
    std::map<FileKey, Digests> digests_;
};

// Static code as a code-identity source: the "token" is an executable's path, judged by
// LinuxCodeIdentity::fileCodeFacts (the app's signature reader asks this way).
class LinuxStaticCode final : public CodeIdentitySource {
  public:
    explicit LinuxStaticCode(LinuxCodeIdentity& identity = LinuxCodeIdentity::shared())
        : identity_(identity) {}
    std::optional<CodeFacts> codeFacts(std::string_view path) override {
        return identity_.fileCodeFacts(std::string(path));
    }

  private:
    LinuxCodeIdentity& identity_;
};

// The control channel's peer check: true when the peer process (its pidfd when >= 0, else its
// pid, with the uid the kernel recorded) satisfies the requirement text; false for a text
// that does not compile or a process that is gone.
bool peerSatisfies(int pid, uint32_t uid, int pidfd, std::string_view requirementText,
                   LinuxCodeIdentity& identity = LinuxCodeIdentity::shared());

// True when the process named by the socket's peer satisfies the requirement text; false for
// a text that does not compile.
bool socketPeerSatisfies(int socketFd, std::string_view requirementText,
                         LinuxCodeIdentity& identity = LinuxCodeIdentity::shared());

}  // namespace velmora
