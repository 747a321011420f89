// velmora-configure: the one program allowed to change the filtering service's configuration
// file. The app runs it through pkexec, so it runs as root on behalf of an authorised user, and
// trusts nothing it is given: it reads one small JSON object from standard input, accepts only
// the known keys with true or false, merges them into the file and replaces the file atomically.
// The file's place is fixed; only a run without that authorisation (tests, a development tree)
// may name another folder, with nothing but its own rights.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/ProcessEnvironment.hpp"
#include "platform/base/ServiceConfiguration.hpp"

namespace {

constexpr int kUsageError = 64;
constexpr int kInvalidInput = 65;
constexpr int kCannotWrite = 73;
constexpr int kNotPermitted = 77;
constexpr std::size_t kInputLimit = 4096;

constexpr const char* kUsage =
    "usage: velmora-configure [--directory FOLDER] < change.json\n"
    "  Sets some of contentFilterInstalled, contentFilterEnabled, dnsProxyInstalled and\n"
    "  dnsProxyEnabled (each true or false) in the firewall's configuration file.\n";

int fail(int status, const std::string& message) {
    std::fprintf(stderr, "velmora-configure: %s\n", message.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string directory = velmora::kInstalledServiceConfigurationDirectory;
    if (argc == 3 && std::strcmp(argv[1], "--directory") == 0) {
        // Under pkexec the caller's rights are borrowed; the place must stay the fixed one.
        if (velmora::environmentValue("PKEXEC_UID")) {
            return fail(kNotPermitted, "--directory is not allowed through pkexec");
        }
        directory = argv[2];
    } else if (argc != 1) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }

    std::string input;
    char buffer[1024];
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            return fail(kInvalidInput,
                        std::string("cannot read the change: ") + std::strerror(errno));
        if (n == 0) break;
        input.append(buffer, static_cast<std::size_t>(n));
        if (input.size() > kInputLimit) return fail(kInvalidInput, "the change is too large");
    }
    std::string why;
    auto change = velmora::parseServiceConfigurationChange(input, &why);
    if (!change) return fail(kInvalidInput, why);

    if (std::string error = velmora::ensureServiceConfigurationDirectory(directory);
        !error.empty()) {
        return fail(kCannotWrite, error);
    }
    const std::string path = velmora::serviceConfigurationPath(directory);
    if (std::string error = velmora::changeServiceConfiguration(path, *change); !error.empty()) {
        return fail(kCannotWrite, error);
    }
    return 0;
}
