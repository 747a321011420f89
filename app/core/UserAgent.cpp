/*
 * Builds the header text from the app version and the first two numbers of the kernel release.
 */
#include "app/core/UserAgent.hpp"

namespace velmora {
namespace {

// The leading run of digits from `at`, and where it ended.
std::string_view digitsAt(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return text.substr(start, at - start);
}

}  // namespace

std::string userAgentString(std::string_view shortVersion, std::string_view kernelRelease) {
    std::size_t at = 0;
    std::string_view major = digitsAt(kernelRelease, at);
    std::string_view minor;
    // In "6.1.0-13-amd64" the major ends at position 1, on the dot, and the minor is read from 2.
    if (at < kernelRelease.size() && kernelRelease[at] == '.') {
        ++at;
        minor = digitsAt(kernelRelease, at);
    }
    // A missing number becomes "0", so a release without leading digits gives "0.0".
    std::string system = major.empty() ? "0" : std::string(major);
    system += ".";
    system += minor.empty() ? "0" : std::string(minor);
    return "VelmoraVPNFirewall/" + std::string(shortVersion.empty() ? "1.0" : shortVersion) +
           " (Linux " + system + ")";
}

}  // namespace velmora
