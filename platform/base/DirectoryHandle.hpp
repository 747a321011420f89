#pragma once
// An open directory whose files are reached through the handle (openat and friends), never
// by a path that the system resolves again: once opened, renaming or swapping the directory,
// or planting a link in it, cannot send a read or a write anywhere else. No operation
// follows a symbolic link, and only regular files are read, up to a bound given per call.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/base/Files.hpp"

namespace velmora {

class DirectoryHandle {
  public:
    // Opens (creating it and any missing parent with mode 0700) the directory at the
    // absolute `path`, one name at a time without following a link. Every parent must
    // belong to root or to this process's user and must not be writable by others unless
    // it is sticky (as /tmp is); the directory itself must be a real directory of this
    // user with mode 0700. A link among the parents is resolved once, before the walk, and
    // the resolved parents are the ones checked. `problem` says why a directory was refused.
    static std::shared_ptr<DirectoryHandle> openPrivate(const std::string& path,
                                                        std::string& problem);

    // Any existing directory, as the path leads to it (links followed), for plain file work
    // where no one else can change the path; absent when it cannot be opened.
    static std::shared_ptr<DirectoryHandle> open(const std::string& path);

    ~DirectoryHandle();
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;

    int fd() const { return fd_; }
    // Where the directory was opened (messages, and the one library that needs a path).
    const std::string& path() const { return path_; }
    std::string pathOf(std::string_view name) const { return joinPath(path_, name); }
    // True while `path()` still names this very directory.
    bool stillAtPath() const;

    // A subdirectory, made with mode 0700 when missing; it must be a real directory of this
    // user that others cannot write. Absent, with `problem` set, otherwise.
    std::shared_ptr<DirectoryHandle> openSubdirectory(const std::string& name,
                                                      std::string& problem) const;

    // The file's whole content when it is a regular file of at most `maxBytes`; absent when
    // it is missing, is anything else (a link, a FIFO, a device, a directory), is larger or
    // cannot be read. `why`, when given, receives the reason.
    std::optional<std::string> read(std::string_view name, std::size_t maxBytes,
                                    std::string* why = nullptr) const;
    // True when anything (file, directory, link) has that name.
    bool exists(std::string_view name) const;
    // Names in the directory, without "." and "..", in no particular order.
    std::vector<std::string> list() const;
    // The file's change time in seconds since 1970, or nothing.
    std::optional<double> modifiedAt(std::string_view name) const;

    // Replaces the file in one step: a temporary file ("<name>.tmp-" + six characters, with
    // the permission bits `mode`) is written, flushed to disk and renamed over the name, then
    // the directory is flushed, so a reader finds the old or the new file, whole.
    FileResult writeAtomically(std::string_view name, std::string_view bytes,
                               mode_t mode = 0600) const;
    // Removes the temporary files that writeAtomically() leaves when the process dies
    // mid-write; call it only while nothing writes that file.
    void removeLeftoverTemporaries(std::string_view name) const;
    // Copies a regular file of at most `maxBytes` to `to`, replacing `to` atomically.
    FileResult copy(std::string_view from, std::string_view to, std::size_t maxBytes) const;
    // Renames within the directory; fails when something already has the name `to`.
    FileResult move(std::string_view from, std::string_view to) const;
    FileResult remove(std::string_view name) const;
    // Makes sure a regular file of that name exists with exactly `mode` (created empty when
    // missing); refuses a link or anything that is not a regular file of this user.
    FileResult ensureFile(std::string_view name, mode_t mode) const;

  private:
    DirectoryHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd_;
    std::string path_;
};

// "<name>.corrupt-" + S + "<extension>" (S: whole Unix seconds), the name under which a
// damaged file is set aside: `stem` "policy", extension ".json" gives "policy.corrupt-S.json".
std::string setAsideName(std::string_view stem, std::string_view extension, double now);

}  // namespace velmora
