#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which installed Debian package owns a file, and the checksum dpkg recorded for it.
namespace velmora {

struct PackageFile {
    std::string package;             // without the architecture qualifier
    std::optional<std::string> md5;  // raw 16 bytes; absent when dpkg recorded none
};

class DebianPackages {
  public:
    // infoDir holds dpkg's "<package>.list" and "<package>.md5sums"; root is the file system
    // root, whose top-level links (/bin -> usr/bin on merged-/usr systems) are followed.
    explicit DebianPackages(std::string infoDir = "/var/lib/dpkg/info", std::string root = "/");

    // The lookup is built on first use and again whenever dpkg changes its info directory.
    std::optional<PackageFile> owner(std::string_view path);

  private:
    struct Entry {
        uint64_t pathHash;
        uint32_t package;
        bool hasMD5;
        std::array<unsigned char, 16> md5;
    };
    void rebuildLocked();
    std::optional<PackageFile> findLocked(std::string_view path) const;
    void addFile(std::string_view path, uint32_t package, const std::string* md5Hex);

    std::mutex mutex_;
    std::string infoDir_;
    std::string root_;
    std::optional<timespec> builtFor_;
    bool built_ = false;
    std::vector<std::string> packages_;
    std::vector<Entry> entries_;  // sorted by pathHash
    // (resolved prefix, listed prefix): "/usr/bin/" is listed by dpkg as "/bin/".
    std::vector<std::pair<std::string, std::string>> aliases_;
};

}  // namespace velmora
