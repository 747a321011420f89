#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The outcome of a file operation: success, or the reason it failed in words.
struct FileResult {
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
    static FileResult success() { return {}; }
};

std::string joinPath(std::string_view directory, std::string_view name);

// The whole file, or nothing when it is missing or cannot be read.
std::optional<std::string> readFile(const std::string& path);
// True when anything (file, directory, link) has that name.
bool pathExists(const std::string& path);
// Names in a directory, without "." and "..", in no particular order.
std::vector<std::string> listDirectory(const std::string& path);

// Replaces the file in one step: the bytes go to a temporary file in the same
// directory, are flushed to disk, and the temporary file is renamed over the target
// (then the directory is flushed), so a reader finds the old or the new file, whole.
// The new file has the permission bits `mode` (owner only unless told otherwise).
FileResult writeFileAtomically(const std::string& path, std::string_view bytes,
                               unsigned mode = 0600);
// Removes the temporary files that writeFileAtomically() leaves when the process dies
// mid-write ("<name>.tmp-" + six characters) for `file`; call it only while nothing
// writes that file.
void removeLeftoverTemporaries(const std::string& file);
// Copies a file's content to `to`, replacing `to` atomically.
FileResult copyFile(const std::string& from, const std::string& to);
// Renames; fails when something already has the name `to`.
FileResult moveFile(const std::string& from, const std::string& to);
FileResult removeFile(const std::string& path);

// Makes the directory (and missing parents) with mode 0700, or accepts an existing one
// only when it is a real directory (not a link), owned by this process's user and has
// mode 0700. The error tells why a directory was refused.
FileResult ensurePrivateDirectory(const std::string& path);
// Makes the directory and missing parents with mode 0700; an existing one is fine.
FileResult createDirectories(const std::string& path);

}  // namespace velmora
