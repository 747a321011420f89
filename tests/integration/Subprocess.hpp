#pragma once
// A program a test runs as a child process: its output (standard output and error together)
// collected as it comes, optionally in a network namespace, ended by a signal.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora::testing {

using namespace std::chrono_literals;

class Subprocess {
  public:
    Subprocess() = default;
    ~Subprocess();  // kills a process still running

    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // `args` has the program's path first. `netnsPath` is a network namespace to run in (a
    // file under /run/netns), empty for the test's own. `environment` is added to the test's,
    // whose VELMORA_ settings are left out.
    bool start(std::vector<std::string> args, std::string* why, const std::string& netnsPath = {},
               const std::vector<std::string>& environment = {});
    // Waits until the output holds `text`; false when the limit passes or the output ended.
    bool waitForOutput(std::string_view text, std::chrono::milliseconds limit = 15s);
    std::string output() const;

    // Waits for the exit: its status code, or nullopt when the process did not end within the
    // limit or died of a signal.
    std::optional<int> wait(std::chrono::milliseconds limit = 30s);
    // Sends the signal, then waits as above; a process still running after the limit is
    // killed.
    std::optional<int> stop(int signal, std::chrono::milliseconds limit = 30s);
    bool running();
    pid_t pid() const { return pid_; }

  private:
    void readOutput(int fd);
    bool reap(bool block);

    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::optional<int> status_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable outputChanged_;
    std::string output_;
    bool outputEnded_ = false;
};

}  // namespace velmora::testing
