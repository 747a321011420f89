/*
 * Answers questions about the running process from its environment, the kernel and the password
 * database, and reports a missing value as an absent or empty result instead of an error.
 */
#include "platform/ProcessEnvironment.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace velmora {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

std::string homeDirectory() {
    if (auto home = environmentValue("HOME")) return *home;
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        // The returned string copies pw_dir, which points into the local buffer.
        return found->pw_dir;
    }
    return {};
}

std::string executablePath() {
    std::vector<char> buffer(4096);
    // readlink adds no terminator, so n sets the string's length.
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace velmora
