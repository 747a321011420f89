/*
 * Finds the package that owns a path, and the file's MD5 where one is listed, from the files in
 * dpkg's info directory. A lookup first compares the directory's modification time with the one
 * the index was built for and rebuilds the whole index when they differ. The index holds path
 * hashes in sorted order, one entry for each, and is searched by halves. A path that is not found
 * is tried again under the names of top-level directory links. One mutex is held throughout, which
 * the helpers ending in Locked rely on.
 */
#include "platform/identity/DebianPackages.hpp"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/crypto/Crypto.hpp"

namespace velmora {
namespace {

// FNV-1a, 64 bits: paths are only ever compared with dpkg's own list, which no process can
// write, so a collision cannot be steered and would still need a matching checksum.
uint64_t hashPath(std::string_view path) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : path) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Cuts the architecture off a file stem: "libc6:amd64" gives "libc6", and a stem without a colon
// stays whole.
std::string packageOf(std::string_view fileStem) {
    auto colon = fileStem.find(':');
    return std::string(colon == std::string_view::npos ? fileStem : fileStem.substr(0, colon));
}

}  // namespace

DebianPackages::DebianPackages(std::string infoDir, std::string root)
    : infoDir_(std::move(infoDir)), root_(std::move(root)) {
    // rebuildLocked appends entry names straight to the root, so it must end in a slash; an empty
    // root becomes "/".
    if (root_.empty() || root_.back() != '/') root_ += '/';
}

std::optional<PackageFile> DebianPackages::owner(std::string_view path) {
    std::lock_guard lock(mutex_);
    struct stat st {};
    std::optional<timespec> now;
    if (::stat(infoDir_.c_str(), &st) == 0) now = st.st_mtim;
    // Also stale when the directory has appeared or vanished since the last build. While it stays
    // missing, the empty index is kept and not rebuilt on each call.
    bool stale = !built_ || now.has_value() != builtFor_.has_value() ||
                 (now && (now->tv_sec != builtFor_->tv_sec || now->tv_nsec != builtFor_->tv_nsec));
    if (stale) {
        // This time was read before the directory is listed, so a change during the rebuild shows
        // up as a newer time on the next call.
        builtFor_ = now;
        rebuildLocked();
    }
    if (auto found = findLocked(path)) return found;
    // With "/bin" linked to "/usr/bin", the pair is "/usr/bin/" and "/bin/", so "/usr/bin/ls" is
    // looked up again as "/bin/ls".
    for (const auto& [resolved, listed] : aliases_) {
        if (path.substr(0, resolved.size()) == resolved) {
            std::string alt = listed + std::string(path.substr(resolved.size()));
            if (auto found = findLocked(alt)) return found;
        }
    }
    return std::nullopt;
}

std::optional<PackageFile> DebianPackages::findLocked(std::string_view path) const {
    uint64_t h = hashPath(path);
    // Needs entries_ sorted by hash, as rebuildLocked leaves it.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), h,
                               [](const Entry& e, uint64_t v) { return e.pathHash < v; });
    if (it == entries_.end() || it->pathHash != h) return std::nullopt;
    PackageFile file{packages_[it->package], std::nullopt};
    // The sum is handed out as 16 raw bytes, not as hex text.
    if (it->hasMD5) file.md5 = std::string(reinterpret_cast<const char*>(it->md5.data()), 16);
    return file;
}

void DebianPackages::addFile(std::string_view path, uint32_t package, const std::string* md5Hex) {
    Entry e{hashPath(path), package, false, {}};
    // A sum that is not 16 bytes of hex is dropped, but the file still counts as owned by the
    // package.
    if (md5Hex) {
        auto bytes = fromHex(*md5Hex);
        if (bytes && bytes->size() == 16) {
            e.hasMD5 = true;
            std::copy(bytes->begin(), bytes->end(), e.md5.begin());
        }
    }
    entries_.push_back(e);
}

void DebianPackages::rebuildLocked() {
    built_ = true;
    packages_.clear();
    entries_.clear();
    aliases_.clear();

    std::vector<std::string> md5Files, listFiles;
    if (DIR* d = ::opendir(infoDir_.c_str())) {
        while (dirent* entry = ::readdir(d)) {
            std::string name = entry->d_name;
            if (endsWith(name, ".md5sums"))
                md5Files.push_back(name.substr(0, name.size() - 8));
            else if (endsWith(name, ".list"))
                listFiles.push_back(name.substr(0, name.size() - 5));
        }
        ::closedir(d);
    }
    // readdir gives names in no set order; sorting makes the same package win each time when two
    // checksum lists name one path.
    std::sort(md5Files.begin(), md5Files.end());
    std::set<std::string> withSums(md5Files.begin(), md5Files.end());

    auto packageIndex = [this](const std::string& stem) {
        packages_.push_back(packageOf(stem));
        return static_cast<uint32_t>(packages_.size() - 1);
    };
    for (const auto& stem : md5Files) {
        uint32_t index = packageIndex(stem);
        std::ifstream in(infoDir_ + "/" + stem + ".md5sums");
        std::string line;
        while (std::getline(in, line)) {
            // "<32 hex digits>  <path relative to the root>"
            if (line.size() < 35 || line[32] != ' ') continue;
            // 32 digits, two spaces and at least one character of path make the minimum of 35.
            std::string md5 = line.substr(0, 32);
            size_t start = line.find_first_not_of(' ', 32);
            if (start == std::string::npos) continue;
            // Checksum lists leave out the leading slash, which looked-up paths and the .list
            // files have.
            addFile("/" + line.substr(start), index, &md5);
        }
    }
    // Packages without checksums still own their files; such files are never taken as intact.
    for (const auto& stem : listFiles) {
        if (withSums.count(stem)) continue;
        uint32_t index = packageIndex(stem);
        std::ifstream in(infoDir_ + "/" + stem + ".list");
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line[0] == '/') addFile(line, index, nullptr);
    }
    // Keep the first entry per path: a stable sort leaves files with checksums first.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.pathHash < b.pathHash; });
    // unique keeps the first entry of each run of equal hashes, which is why the order before it
    // matters.
    entries_.erase(
        std::unique(entries_.begin(), entries_.end(),
                    [](const Entry& a, const Entry& b) { return a.pathHash == b.pathHash; }),
        entries_.end());

    // Top-level directory links, so that "/usr/bin/ls" finds dpkg's "/bin/ls".
    if (DIR* d = ::opendir(root_.c_str())) {
        while (dirent* entry = ::readdir(d)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string full = root_ + name;
            struct stat st {};
            // lstat looks at the link itself, where stat would follow it and never report a link.
            if (::lstat(full.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
            char resolved[PATH_MAX];
            if (!::realpath(full.c_str(), resolved)) continue;
            struct stat target {};
            if (::stat(resolved, &target) != 0 || !S_ISDIR(target.st_mode)) continue;
            // The slash at the end of both names makes the prefix stop at a whole directory name,
            // so "/usr/bin/" does not match "/usr/binary".
            aliases_.emplace_back(std::string(resolved) + "/", "/" + name + "/");
        }
        ::closedir(d);
    }
}

}  // namespace velmora
