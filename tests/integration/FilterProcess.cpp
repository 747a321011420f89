/*
 * Runs the filter as a child process under one base directory: the constructor picks it, start()
 * passes its paths in the environment and waits for the log to report the socket, and the
 * destructor kills before it deletes.
 */
#include "FilterProcess.hpp"

#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "platform/base/BundleInfo.hpp"

namespace velmora::testing {

FilterProcess::FilterProcess(FilterProcessOptions options) : options_(std::move(options)) {
    if (!options_.baseDirectory.empty()) {
        // ownsBase_ stays false, so a caller's directory outlives this object.
        base_ = options_.baseDirectory;
        return;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmora-filter-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern then holds the real path; on failure base_
    // stays empty and start() returns false.
    if (::mkdtemp(pattern.data())) {
        base_ = pattern;
        ownsBase_ = true;
    }
}

FilterProcess::~FilterProcess() {
    process_.stop(SIGKILL, 10s);
    if (ownsBase_) {
        // With an error_code, a failed removal doesn't throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(base_, ignored);
    }
}

std::string FilterProcess::socketPath() const {
    return runtimeDirectory() + "/" + kDefaultMachServiceName;
}

bool FilterProcess::start(std::string* why) {
    if (base_.empty()) {
        *why = "no temporary directory";
        return false;
    }
    std::vector<std::string> environment = {"VELMORA_DATA_DIR=" + dataDirectory(),
                                            "VELMORA_RUNTIME_DIR=" + runtimeDirectory()};
    if (options_.memoryFlowSource) environment.push_back("VELMORA_FLOW_SOURCE=memory");
    if (!process_.start({VELMORA_FILTER_EXE, "--foreground"}, why, options_.netnsPath,
                        environment)) {
        return false;
    }
    if (!waitForLog("listening on")) {
        *why = "the control socket did not come up; log:\n" + log();
        return false;
    }
    return true;
}

}  // namespace velmora::testing
