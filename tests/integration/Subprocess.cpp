/*
 * Runs a program with fork and execve and collects what it prints through one pipe. A reader
 * thread appends to output_ under mutex_ until the pipe ends, and waitForOutput() sleeps on the
 * condition it signals. The exit is followed separately: a pidfd lets wait() poll with a limit,
 * and reap() stores the status once in status_, which keeps later calls from signalling or waiting
 * for a pid that is already gone. status_ is not under the mutex, so one thread should make the
 * calls that start, wait and stop.
 */
#include "Subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace velmora::testing {

// The kill comes before the join: the reader ends only when the pipe's write end is closed, which
// a living child would keep open.
Subprocess::~Subprocess() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (reader_.joinable()) reader_.join();
    if (pidfd_ >= 0) close(pidfd_);
}

// False covers only failures up to the fork. A child that can't enter the namespace exits with 120
// and one that can't execute the program with 127, which wait() then reports.
bool Subprocess::start(std::vector<std::string> args, std::string* why,
                       const std::string& netnsPath, const std::vector<std::string>& environment) {
    int netns = -1;
    if (!netnsPath.empty()) {
        netns = open(netnsPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (netns < 0) {
            *why = "cannot open " + netnsPath;
            return false;
        }
    }
    // Everything the child needs is made before the fork: after it only system calls run.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VELMORA_", 8) != 0) env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    // These point into the strings of `env` and `args`, so neither may change from here until the
    // fork.
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // With O_CLOEXEC no other program started meanwhile inherits the write end and holds the pipe
    // open. The copies dup2 makes don't carry the flag and survive the exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *why = "pipe failed";
        if (netns >= 0) close(netns);
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // _exit and not exit, which would run the test process's exit handlers and flush its
        // copied buffers a second time.
        if (netns >= 0 && setns(netns, CLONE_NEWNET) != 0) _exit(120);
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        // A signal mask the test's threads set would survive exec.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held its own write end, the reader would never see the end of the output.
    close(pipeFds[1]);
    if (netns >= 0) close(netns);
    if (pid_ < 0) {
        close(pipeFds[0]);
        *why = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    reader_ = std::thread([this, fd = pipeFds[0]] { readOutput(fd); });
    return true;
}

void Subprocess::readOutput(int fd) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Taken only after the read, so output() is not blocked while the child is silent.
        std::lock_guard lock(mutex_);
        if (n <= 0) {
            outputEnded_ = true;
            outputChanged_.notify_all();
            break;
        }
        output_.append(buffer, static_cast<std::size_t>(n));
        outputChanged_.notify_all();
    }
    close(fd);
}

bool Subprocess::waitForOutput(std::string_view text, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    outputChanged_.wait_for(
        lock, limit, [&] { return output_.find(text) != std::string::npos || outputEnded_; });
    return output_.find(text) != std::string::npos;
}

std::string Subprocess::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

bool Subprocess::reap(bool block) {
    // A child can be reaped only once, and its pid may then go to another process.
    if (status_) return true;
    int status = 0;
    if (waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_) return false;
    status_ = status;
    return true;
}

bool Subprocess::running() {
    return pid_ > 0 && !reap(false);
}

std::optional<int> Subprocess::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::nullopt;
    if (!status_) {
        pollfd exited{pidfd_, POLLIN, 0};
        // A pidfd becomes readable when the process exits, and polling it leaves the status for
        // reap() to collect.
        if (pidfd_ < 0 || poll(&exited, 1, static_cast<int>(limit.count())) <= 0) {
            return std::nullopt;
        }
        reap(true);
    }
    // Joined before returning so that output() holds everything the child printed.
    if (reader_.joinable()) reader_.join();
    if (!WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
}

std::optional<int> Subprocess::stop(int signal, std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::nullopt;
    if (!status_) kill(pid_, signal);
    auto status = wait(limit);
    // No status after wait() means the limit passed. The caller gets nullopt then, as for a death
    // by signal, and the SIGKILL makes the blocking reap end.
    if (!status_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    return status;
}

}  // namespace velmora::testing
