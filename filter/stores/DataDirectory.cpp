/*
 * Turns the environment into one directory path, opens it, and keeps the outcome for the process.
 * A failure travels as text in `problem` beside a null or unusable handle, so callers test
 * usable() before relying on a path.
 */
#include "filter/stores/DataDirectory.hpp"

#include "platform/base/Files.hpp"
#include "platform/base/Logger.hpp"
#include "platform/base/ProcessEnvironment.hpp"

namespace velmora {

std::string DataDirectory::file(const std::string& name) const {
    // A bare name here would resolve against the working directory.
    return usable() ? joinPath(path, name) : std::string();
}

std::string dataDirectoryLocation() {
    // Names the directory itself, so kDataDirectoryName is not appended.
    if (auto chosen = environmentValue("VELMORA_DATA_DIR")) return *chosen;
    if (runningAsRoot()) return joinPath("/var/lib", kDataDirectoryName);
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
    if (auto xdg = environmentValue("XDG_DATA_HOME"); xdg && xdg->front() == '/') {
        return joinPath(*xdg, kDataDirectoryName);
    }
    std::string home = homeDirectory();
    // The empty path becomes a `problem` in prepareDataDirectory().
    if (home.empty() || home.front() != '/') return {};
    return joinPath(joinPath(home, ".local/share"), kDataDirectoryName);
}

DataDirectory prepareDataDirectory(const std::string& path) {
    if (path.empty()) return {path, "no place for the data directory (no home directory)"};
    std::string problem;
    auto handle = DirectoryHandle::openPrivate(path, problem);
    return {path, problem, std::move(handle)};
}

const DataDirectory& dataDirectory() {
    // Later environment changes have no effect, and a refusal is not retried.
    static const DataDirectory directory = [] {
        DataDirectory prepared = prepareDataDirectory(dataDirectoryLocation());
        if (!prepared.usable()) {
            extensionLogger().fault("data directory refused; nothing is kept on disk: %{public}s",
                                    prepared.problem);
        }
        return prepared;
    }();
    return directory;
}

}  // namespace velmora
