/*
 * Works out socket paths from the environment, which is read anew on each call.
 */
#include "platform/channel/ControlProtocol.hpp"

#include <cstdlib>

namespace velmora {

std::string channelRuntimeDirectory() {
    const char* value = std::getenv(std::string(kRuntimeDirectoryVariable).c_str());
    if (value != nullptr && *value != '\0') return value;
    return std::string(kDefaultRuntimeDirectory);
}

std::string channelSocketPath(std::string_view serviceName) {
    std::string directory = channelRuntimeDirectory();
    // Drops one trailing slash, so "/tmp/a/" and "svc" give "/tmp/a/svc"; a lone "/" is kept.
    if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return directory + "/" + std::string(serviceName);
}

}  // namespace velmora
