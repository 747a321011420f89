#pragma once

#include <memory>
#include <string>

#include "platform/base/DirectoryHandle.hpp"

namespace velmora {

// The extension's private directory, where the policy, the app registry, the history
// database and the blocklists live. It is opened once and the stores reach every file
// through `handle`, so the directory cannot be swapped under them. When the directory is
// refused (a link, another user's, a loose mode, a parent that others could change)
// `problem` says why and the stores keep nothing on disk.
struct DataDirectory {
    std::string path;
    std::string problem;  // empty when the directory is usable
    std::shared_ptr<const DirectoryHandle> handle{};

    bool usable() const { return problem.empty() && !path.empty() && handle; }
    // A file of the directory; empty when the directory is not usable.
    std::string file(const std::string& name) const;
};

inline constexpr const char* kDataDirectoryName = "VelmoraVPNFirewall";

// Where the directory belongs for this process: $VELMORA_DATA_DIR, else
// /var/lib/VelmoraVPNFirewall for root, else $XDG_DATA_HOME/VelmoraVPNFirewall, else
// ~/.local/share/VelmoraVPNFirewall. Never a shared temporary directory; empty when
// no place can be found (no home directory).
std::string dataDirectoryLocation();

// Creates the directory with mode 0700 or checks the existing one and its parents, and
// opens it.
DataDirectory prepareDataDirectory(const std::string& path);

// The process's data directory, worked out and prepared once (thread-safe); a refusal is
// logged once at fault level.
const DataDirectory& dataDirectory();

}  // namespace velmora
