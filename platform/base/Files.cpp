/*
 * Offers file operations by plain path. Writing and cleaning up split the path with parentOf() and
 * nameOf() and hand the work to a DirectoryHandle on the parent, while reading, moving and
 * removing call the system directly. copyFile() joins readFile() to writeFileAtomically(), and
 * ensurePrivateDirectory() builds the parents with createDirectories() before it makes and checks
 * the last level.
 */
#include "platform/base/Files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/DirectoryHandle.hpp"

namespace velmora {
namespace {

FileResult failure(const std::string& what, const std::string& path, int error = errno) {
    return {what + " " + path + ": " + std::strerror(error)};
}

// "a" gives ".", "/a" gives "/" and "/a/b" gives "/a".
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    // Without a slash, npos + 1 wraps round to 0 and the whole string is the name.
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

std::string joinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

// Follows links and sets no size limit. An empty file gives an empty string; only a failed open or
// read gives nothing.
std::optional<std::string> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

bool pathExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> listDirectory(const std::string& path) {
    auto directory = DirectoryHandle::open(path);
    return directory ? directory->list() : std::vector<std::string>{};
}

FileResult writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
    // The temporary file has to be made in the target's own directory, since a rename cannot cross
    // file systems.
    auto directory = DirectoryHandle::open(parentOf(path));
    if (!directory) return failure("cannot create a temporary file for", path);
    return directory->writeAtomically(nameOf(path), bytes, static_cast<mode_t>(mode));
}

void removeLeftoverTemporaries(const std::string& file) {
    if (auto directory = DirectoryHandle::open(parentOf(file))) {
        directory->removeLeftoverTemporaries(nameOf(file));
    }
}

FileResult copyFile(const std::string& from, const std::string& to) {
    auto content = readFile(from);
    if (!content) return failure("cannot read", from);
    // No mode is passed on, so the source's permission bits are not carried over.
    return writeFileAtomically(to, *content);
}

FileResult moveFile(const std::string& from, const std::string& to) {
    auto directory = DirectoryHandle::open(parentOf(to));
    // Fails rather than overwriting when the target name is taken, and also when the target is on
    // another file system.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        return failure("cannot move " + from + " to", to);
    }
    if (directory) ::fsync(directory->fd());
    return FileResult::success();
}

FileResult removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return failure("cannot remove", path);
    return FileResult::success();
}

FileResult createDirectories(const std::string& path) {
    if (path.empty()) return {"no directory given"};
    std::string partial;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        partial = path.substr(0, slash);
        // For "/a/b" the prefixes are "", "/a" and "/a/b". The empty one is skipped, and EEXIST
        // lets levels that are already there pass.
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return failure("cannot create", partial);
        }
        start = slash + 1;
    }
    struct stat info;
    // mkdir() reports EEXIST for a plain file too, so the end result is checked here. stat()
    // follows links, so a link that leads to a directory is accepted.
    if (::stat(path.c_str(), &info) != 0) return failure("cannot find", path);
    if (!S_ISDIR(info.st_mode)) return {path + " is not a directory"};
    return FileResult::success();
}

FileResult ensurePrivateDirectory(const std::string& path) {
    if (path.empty() || path.front() != '/') return {"the directory " + path + " is not absolute"};
    std::string parent = parentOf(path);
    if (auto made = createDirectories(parent); !made) return made;
    // Only a directory made by this call gets its mode set. One that was already there is judged
    // as it stands, so 0755 is refused below.
    if (::mkdir(path.c_str(), 0700) == 0) {
        ::chmod(path.c_str(), 0700);  // the umask may have taken bits away
    } else if (errno != EEXIST) {
        return failure("cannot create", path);
    }
    struct stat info;
    // lstat() makes a link show up as a link instead of being judged by its target.
    if (::lstat(path.c_str(), &info) != 0) return failure("cannot inspect", path);
    if (S_ISLNK(info.st_mode)) return {path + " is a symbolic link, not a directory"};
    if (!S_ISDIR(info.st_mode)) return {path + " is not a directory"};
    if (info.st_uid != ::geteuid()) {
        return {path + " belongs to user " + std::to_string(info.st_uid) + ", not to user " +
                std::to_string(::geteuid())};
    }
    if ((info.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
        return {path + " has mode " + mode + ", not 0700"};
    }
    return FileResult::success();
}

}  // namespace velmora
