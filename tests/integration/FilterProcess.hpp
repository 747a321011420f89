#pragma once
// The built VelmoraFilter as a child process of a test, with data and runtime directories of
// its own, its log (standard error, --foreground) collected, and a stop by SIGTERM.

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "Subprocess.hpp"

namespace velmora::testing {

struct FilterProcessOptions {
    // The in-memory flow source (VELMORA_FLOW_SOURCE=memory), so that even a run as root
    // never filters the machine's traffic. Off only inside a test's own network namespace.
    bool memoryFlowSource = true;
    // The network namespace to run in (a file under /run/netns); empty for the test's own.
    std::string netnsPath;
    // An existing directory holding data/ and run/, to start again on the same data; empty
    // for a fresh temporary one, removed afterwards.
    std::string baseDirectory;
};

class FilterProcess {
  public:
    explicit FilterProcess(FilterProcessOptions options = {});
    ~FilterProcess();  // kills a process still running and removes a temporary directory

    FilterProcess(const FilterProcess&) = delete;
    FilterProcess& operator=(const FilterProcess&) = delete;

    // Starts the process and waits until its control socket listens; false with the reason.
    bool start(std::string* why);
    // SIGTERM, then the exit status; nullopt when it did not end in time or died of a signal.
    std::optional<int> stop(std::chrono::milliseconds limit = 30s) {
        return process_.stop(SIGTERM, limit);
    }
    // SIGKILL, as a crash or kill -9 would end it: nothing of it runs on the way out.
    std::optional<int> kill(std::chrono::milliseconds limit = 30s) {
        return process_.stop(SIGKILL, limit);
    }
    // The exit status of a process told to stop in another way.
    std::optional<int> wait(std::chrono::milliseconds limit = 30s) { return process_.wait(limit); }
    bool running() { return process_.running(); }
    bool waitForLog(std::string_view text, std::chrono::milliseconds limit = 15s) {
        return process_.waitForOutput(text, limit);
    }
    std::string log() const { return process_.output(); }
    pid_t pid() const { return process_.pid(); }

    const std::string& baseDirectory() const { return base_; }
    std::string dataDirectory() const { return base_ + "/data"; }
    std::string runtimeDirectory() const { return base_ + "/run"; }
    std::string socketPath() const;

  private:
    FilterProcessOptions options_;
    std::string base_;
    bool ownsBase_ = false;
    Subprocess process_;
};

}  // namespace velmora::testing
