/*
 * Answers questions about the running process from the environment, the user database, resource
 * limits and /proc. Failures come back as an empty value or 0, not as exceptions.
 */
#include "platform/base/ProcessEnvironment.hpp"

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace velmora {

// A variable set to nothing counts as unset, so an empty HOME makes homeDirectory() ask the user
// database.
std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

// Raises the soft limit and never lowers it: soft 1024, hard 524288 and ceiling 65536 give 65536.
// If raising fails, the unchanged limit is returned.
std::uint64_t raiseDescriptorLimit(std::uint64_t ceiling) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    rlim_t wanted = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > ceiling
                        ? static_cast<rlim_t>(ceiling)
                        : limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && wanted > limit.rlim_cur) {
        rlimit raised = limit;
        raised.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::string homeDirectory() {
    if (auto home = environmentValue("HOME")) return *home;
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        // pw_dir points into `buffer`, so it is copied into the result here.
        return found->pw_dir;
    }
    return {};
}

std::string executablePath() {
    std::vector<char> buffer(4096);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    // readlink() adds no terminator, so the length comes from n.
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace velmora
