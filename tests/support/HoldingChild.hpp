#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <type_traits>

namespace velmora::testing {

// A forked child that does one piece of work (open a socket, connect...), tells the parent one
// value and then lives, holding what it made, until it is ended: tests that need another process
// to own a socket use it.
template <class Value>
class HoldingChild {
    static_assert(std::is_trivially_copyable_v<Value>, "the value goes through a pipe");

  public:
    template <class Work>
    explicit HoldingChild(Work work) {
        int toParent[2], toChild[2];
        if (pipe(toParent) != 0) return;
        if (pipe(toChild) != 0) {
            close(toParent[0]);
            close(toParent[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(toParent[0]);
            close(toChild[1]);
            const Value value = work();
            if (write(toParent[1], &value, sizeof value) != sizeof value) _exit(1);
            char byte;
            while (read(toChild[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        close(toParent[1]);
        close(toChild[0]);
        stop_ = toChild[1];
        if (read(toParent[0], &value_, sizeof value_) != static_cast<ssize_t>(sizeof value_))
            value_ = Value{};
        close(toParent[0]);
    }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;
    ~HoldingChild() { end(); }

    /// Lets the child exit and reaps it; its pid stays readable.
    void end() {
        if (pid_ <= 0) return;
        close(stop_);
        waitpid(pid_, nullptr, 0);
        pid_ = -pid_;
    }
    int pid() const { return pid_ > 0 ? pid_ : -pid_; }
    const Value& value() const { return value_; }

  private:
    int pid_ = 0;
    int stop_ = -1;
    Value value_{};
};

}  // namespace velmora::testing
