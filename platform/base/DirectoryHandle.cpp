/*
 * Does file work relative to an open directory descriptor. openPrivate() walks down from the root,
 * creating and checking one level at a time, and openSubdirectory() goes one level further from an
 * existing handle; both rely on openOrMake() and ownerProblem(). The other members pass names to
 * the *at calls on `fd_`, which the destructor closes. Replacing a file goes through
 * writeAtomically(), which copy() also uses after read(). Messages for failed system calls are
 * built from errno, which is saved where a clean-up call comes first.
 */
#include "platform/base/DirectoryHandle.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace velmora {
namespace {

FileResult failure(const std::string& what, std::string_view path, int error = errno) {
    return {what + " " + std::string(path) + ": " + std::strerror(error)};
}

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A parent that only root and this user can change: its entries cannot be swapped by
// anyone else. A sticky directory that others may write (as /tmp) still keeps others from
// renaming or removing what is not theirs.
std::string parentProblem(const struct stat& info, const std::string& path) {
    if (!S_ISDIR(info.st_mode)) return path + " is not a directory";
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
        return path + " belongs to user " + std::to_string(info.st_uid) +
               ", who could swap the data directory";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX)) {
        return path + " has mode " + modeText(info.st_mode) + " and can be changed by other users";
    }
    return {};
}

// The deepest existing part of `path` with links resolved, and the names below it.
std::string resolvedExistingPart(const std::string& path, std::vector<std::string>& missing) {
    // Each failed realpath() cuts off the last name and tries again. For /srv/a/b where only /srv
    // exists, `missing` becomes b, then a and b, and the result is /srv.
    std::string existing = path;
    for (;;) {
        if (char* real = ::realpath(existing.c_str(), nullptr)) {
            std::string resolved = real;
            std::free(real);
            return resolved;
        }
        auto slash = existing.find_last_of('/');
        if (slash == std::string::npos || existing == "/") return "/";
        // Inserting at the front keeps the names in top-down order, as openPrivate() must create
        // them. A dangling link also ends up here, and the later open, which follows no links,
        // refuses it.
        missing.insert(missing.begin(), existing.substr(slash + 1));
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
}

std::vector<std::string> namesOf(const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

// write() may take only part of the bytes, so the view shrinks by what was taken until it is
// empty. An interrupted call is tried again; any other error leaves errno for the caller.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Why `name` in the directory `parentFD` did not open as a directory (errno as it failed).
std::string openProblem(int parentFD, const std::string& name, const std::string& path) {
    const int error = errno;
    struct stat info;
    if (::fstatat(parentFD, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) return path + " is a symbolic link, not a directory";
        if (!S_ISDIR(info.st_mode)) return path + " is not a directory";
    }
    return failure("cannot open", path, error).error;
}

// Opens the directory `name` inside `parentFD` without following a link, making it with
// mode 0700 when missing (`made` says so); -1 with `problem` set when that fails.
int openOrMake(int parentFD, const std::string& name, const std::string& path, bool& made,
               std::string& problem) {
    // Creating first and accepting EEXIST leaves no gap between testing for the name and making
    // it. EEXIST also covers files and links, which the open below turns down.
    made = ::mkdirat(parentFD, name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        problem = failure("cannot create", path).error;
        return -1;
    }
    int fd = ::openat(parentFD, name.c_str(), kOpenDirectory);
    if (fd < 0) problem = openProblem(parentFD, name, path);
    return fd;
}

// Why the directory open as `fd` is not this user's own: another owner, or a mode other
// than 0700 (`exactly0700`) or one that lets others write; empty when it is.
std::string ownerProblem(int fd, const std::string& path, bool exactly0700) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return failure("cannot inspect", path).error;
    if (info.st_uid != ::geteuid()) {
        return path + " belongs to user " + std::to_string(info.st_uid) + ", not to user " +
               std::to_string(::geteuid());
    }
    // The mask includes the set-id and sticky bits, so 02700 fails the exact test just as 0755
    // does. With `exactly0700` false, 0755 passes and 0775 does not.
    if (exactly0700 && (info.st_mode & 07777) != 0700) {
        return path + " has mode " + modeText(info.st_mode) + ", not 0700";
    }
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        return path + " has mode " + modeText(info.st_mode) + " and can be changed by other users";
    }
    return {};
}

}  // namespace

// Rounds down to whole seconds: "policy", ".json" and 1700000000.9 give
// policy.corrupt-1700000000.json. Two calls within the same second give the same name.
std::string setAsideName(std::string_view stem, std::string_view extension, double now) {
    return std::string(stem) + ".corrupt-" +
           std::to_string(static_cast<long long>(std::floor(now))) + std::string(extension);
}

std::shared_ptr<DirectoryHandle> DirectoryHandle::open(const std::string& path) {
    int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::shared_ptr<DirectoryHandle>(new DirectoryHandle(fd, path));
}

DirectoryHandle::~DirectoryHandle() {
    ::close(fd_);
}

std::shared_ptr<DirectoryHandle> DirectoryHandle::openPrivate(const std::string& path,
                                                              std::string& problem) {
    if (path.empty() || path.front() != '/') {
        problem = "the directory " + path + " is not absolute";
        return nullptr;
    }
    std::vector<std::string> names = namesOf(path);
    if (names.empty()) {
        problem = "the directory / cannot be the data directory";
        return nullptr;
    }
    // The leaf is kept out of the link resolution: if it is itself a link, openOrMake() must see
    // that and refuse it.
    const std::string leaf = names.back();
    std::string parent = path.substr(0, path.find_last_of('/'));
    if (parent.empty()) parent = "/";
    std::vector<std::string> walk;
    // If /data links to /mnt/d, which is empty, then /data/x/y/app has the resolved parent /mnt/d
    // with x and y missing. The steps are mnt, d, x and y, and app is opened last.
    const std::string resolvedParent = resolvedExistingPart(parent, walk);
    std::vector<std::string> steps = namesOf(resolvedParent);
    steps.insert(steps.end(), walk.begin(), walk.end());

    int fd = ::open("/", kOpenDirectory);
    if (fd < 0) {
        problem = failure("cannot open", "/").error;
        return nullptr;
    }
    std::string at = "/";
    auto check = [&](int dirFD) {
        struct stat info;
        if (::fstat(dirFD, &info) != 0) return failure("cannot inspect", at).error;
        return parentProblem(info, at);
    };
    if (problem = check(fd); !problem.empty()) {
        ::close(fd);
        return nullptr;
    }
    bool made = false;
    for (const auto& name : steps) {
        at = joinPath(at, name);
        // The parent's descriptor stays open until the child has been opened relative to it, and
        // each parent passes its check before anything is made inside it.
        int next = openOrMake(fd, name, at, made, problem);
        ::close(fd);
        if (next < 0) return nullptr;
        fd = next;
        if (problem = check(fd); !problem.empty()) {
            ::close(fd);
            return nullptr;
        }
    }

    int own = openOrMake(fd, leaf, path, made, problem);
    ::close(fd);
    if (own < 0) return nullptr;
    // Only a directory made here has its mode corrected; an existing one with another mode is
    // refused by the check that follows.
    if (made) ::fchmod(own, 0700);  // the umask may have taken bits away
    if (problem = ownerProblem(own, path, true); !problem.empty()) {
        ::close(own);
        return nullptr;
    }
    return std::shared_ptr<DirectoryHandle>(new DirectoryHandle(own, path));
}

// Compares device and inode number, which no other directory can take over while `fd_` is open.
// Because of lstat(), a link at the path counts as a mismatch even if it leads to this directory.
bool DirectoryHandle::stillAtPath() const {
    struct stat mine, there;
    if (::fstat(fd_, &mine) != 0 || ::lstat(path_.c_str(), &there) != 0) return false;
    return S_ISDIR(there.st_mode) && mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

std::shared_ptr<DirectoryHandle> DirectoryHandle::openSubdirectory(const std::string& name,
                                                                   std::string& problem) const {
    const std::string path = pathOf(name);
    bool made = false;
    int fd = openOrMake(fd_, name, path, made, problem);
    if (fd < 0) return nullptr;
    // Unlike in openPrivate(), a mode of 0755 is accepted here, since only write access for others
    // is ruled out.
    if (problem = ownerProblem(fd, path, false); !problem.empty()) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<DirectoryHandle>(new DirectoryHandle(fd, path));
}

std::optional<std::string> DirectoryHandle::read(std::string_view name, std::size_t maxBytes,
                                                 std::string* why) const {
    auto refuse = [&](std::string reason) -> std::optional<std::string> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    const std::string file(name);
    // Non-blocking, so that a FIFO planted under the name cannot hold the open.
    int fd = ::openat(fd_, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return refuse(errno == ELOOP ? file + " is a symbolic link" : failure("cannot open", file).error);
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse(file + " is not a regular file");
    }
    // A file of exactly `maxBytes` passes. This test spares reading an oversized file at all; the
    // one in the loop is still needed because the size can change in between.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return refuse(file + " is larger than " + std::to_string(maxBytes) + " bytes");
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return refuse(failure("cannot read", file, error).error);
        }
        if (n == 0) break;
        if (content.size() + static_cast<std::size_t>(n) > maxBytes) {  // grew while read
            ::close(fd);
            return refuse(file + " is larger than " + std::to_string(maxBytes) + " bytes");
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

// A link counts even when its target is missing; a lookup that fails for any reason gives false.
bool DirectoryHandle::exists(std::string_view name) const {
    struct stat info;
    return ::fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Gives the modification time with the nanoseconds as its fraction: 1700000000 s and 250000000 ns
// make 1700000000.25. For a link it is the link's own time.
std::optional<double> DirectoryHandle::modifiedAt(std::string_view name) const {
    struct stat info;
    if (::fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
}

std::vector<std::string> DirectoryHandle::list() const {
    std::vector<std::string> names;
    // Opens the directory afresh instead of using `fd_`: closedir() closes the descriptor it works
    // on, and a separate open has its own read position, so each listing starts at the beginning.
    int fd = ::openat(fd_, ".", kOpenDirectory);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

FileResult DirectoryHandle::writeAtomically(std::string_view name, std::string_view bytes,
                                            mode_t mode) const {
    const std::string target(name);
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string temp;
    int fd = -1;
    // O_EXCL makes the creation fail when the name is taken; new letters are then drawn, for at
    // most 100 attempts in all. Any other error ends the loop at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != sizeof random) {
            return failure("cannot create a temporary file for", pathOf(target));
        }
        temp = target + ".tmp-";
        // The array holds 62 characters plus a closing zero, hence the minus one. A random byte of
        // 200 gives index 200 % 62 = 14, the letter O.
        for (unsigned char r : random) temp += kLetters[r % (sizeof kLetters - 1)];
        fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (fd < 0 && errno != EEXIST) {
            return failure("cannot create a temporary file for", pathOf(target));
        }
    }
    if (fd < 0) return failure("cannot create a temporary file for", pathOf(target));
    // The umask does not reach fchmod: the file gets exactly `mode`.
    if ((mode != 0600 && ::fchmod(fd, mode) != 0) || !writeAll(fd, bytes) || ::fsync(fd) != 0) {
        int error = errno;
        ::close(fd);
        ::unlinkat(fd_, temp.c_str(), 0);
        return failure("cannot write", pathOf(target), error);
    }
    // A delayed write error can surface at close(), so it counts as a failed write and the target
    // stays untouched.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlinkat(fd_, temp.c_str(), 0);
        return failure("cannot write", pathOf(target), error);
    }
    // The rename comes only after the bytes are flushed and the file is closed; done earlier, a
    // crash could leave the target name on an incomplete file.
    if (::renameat(fd_, temp.c_str(), fd_, target.c_str()) != 0) {
        int error = errno;
        ::unlinkat(fd_, temp.c_str(), 0);
        return failure("cannot replace", pathOf(target), error);
    }
    ::fsync(fd_);
    return FileResult::success();
}

void DirectoryHandle::removeLeftoverTemporaries(std::string_view name) const {
    const std::string prefix = std::string(name) + ".tmp-";
    for (const auto& entry : list()) {
        // The length test keeps longer names out: for policy.json a match has 11 + 5 + 6 = 22
        // characters. What the last six are is not looked at.
        if (entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0) {
            ::unlinkat(fd_, entry.c_str(), 0);
        }
    }
}

FileResult DirectoryHandle::copy(std::string_view from, std::string_view to,
                                 std::size_t maxBytes) const {
    std::string why;
    // The whole content is read before anything is written, so a refused source leaves `to`
    // untouched. The copy gets the default mode 0600, whatever the source had.
    auto content = read(from, maxBytes, &why);
    if (!content) return {why};
    return writeAtomically(to, *content);
}

FileResult DirectoryHandle::move(std::string_view from, std::string_view to) const {
    const std::string source(from), target(to);
    // RENAME_NOREPLACE makes the test for an existing target and the rename a single step; when
    // the name is taken, both files stay as they are.
    if (::renameat2(fd_, source.c_str(), fd_, target.c_str(), RENAME_NOREPLACE) != 0) {
        return failure("cannot move " + pathOf(source) + " to", pathOf(target));
    }
    ::fsync(fd_);
    return FileResult::success();
}

FileResult DirectoryHandle::remove(std::string_view name) const {
    const std::string file(name);
    if (::unlinkat(fd_, file.c_str(), 0) != 0) return failure("cannot remove", pathOf(file));
    return FileResult::success();
}

FileResult DirectoryHandle::ensureFile(std::string_view name, mode_t mode) const {
    const std::string file(name);
    // Without O_TRUNC or O_EXCL, an existing file is opened with its content kept.
    int fd = ::openat(fd_, file.c_str(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        return errno == ELOOP ? FileResult{pathOf(file) + " is a symbolic link"}
                              : failure("cannot open", pathOf(file));
    }
    struct stat info;
    FileResult result;
    // The checks run in this order so that the mode is changed only on a regular file of this
    // user. Asking for 0644 under a umask of 077 creates the file with 0600, and fchmod() then
    // sets 0644.
    if (::fstat(fd, &info) != 0) {
        result = failure("cannot inspect", pathOf(file));
    } else if (!S_ISREG(info.st_mode)) {
        result = {pathOf(file) + " is not a regular file"};
    } else if (info.st_uid != ::geteuid()) {
        result = {pathOf(file) + " belongs to user " + std::to_string(info.st_uid)};
    } else if ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
        result = failure("cannot set the mode of", pathOf(file));
    }
    ::close(fd);
    return result;
}

}  // namespace velmora
