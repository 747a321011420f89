// Attacks on the peer check by unprivileged processes that get hold of a connection the signed
// fwctl made, or make one and then become fwctl: none of them reaches a handler.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/channel/ChannelSocket.hpp"
#include "platform/channel/ControlProtocol.hpp"
#include "platform/channel/peercheck/TeamPeerCheck.hpp"
#include "tests/filter/extension/FakeXPCServerCore.hpp"
#include "tests/support/Unprivileged.hpp"

namespace velmora {
namespace {

const std::string kReset = R"({"resetToDefaults":{}})";

// A forked child, ended and reaped with the test.
class Forked {
  public:
    template <class Body>
    explicit Forked(Body body) {
        pid_ = ::fork();
        if (pid_ == 0) {
            body();
            ::_exit(0);
        }
    }
    ~Forked() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Forked(const Forked&) = delete;
    Forked& operator=(const Forked&) = delete;
    int pid() const { return pid_; }

  private:
    int pid_ = -1;
};

// The one byte a child reports on a pipe, or 0 when none came in time.
char reportFrom(int fd) {
    pollfd ready{fd, POLLIN, 0};
    char byte = 0;
    if (::poll(&ready, 1, static_cast<int>(kGuard / std::chrono::milliseconds(1))) == 1 &&
        ::read(fd, &byte, 1) != 1) {
        byte = 0;
    }
    return byte;
}

// Sends a perform: call and waits for its reply: 'S' when served, 'R' when the server closed.
char performOn(int fd) {
    const std::string frame =
        encodeFrame(ChannelMessage::call(std::string(kSelectorPerform), 7, {}, kReset));
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
        return 'R';
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) return 'S';
        if (n < 0 && errno == EINTR) continue;
        return 'R';
    }
}

class FwctlAttack : public ::testing::Test {
  protected:
    void SetUp() override {
        nobody_ = testing::nobodyUser();
        if (!nobody_) GTEST_SKIP() << "needs root to run the attacker as another user";
        extension_.check = [this](int pid, std::uint32_t uid, int pidfd) {
            std::function<void(int)> before;
            {
                std::lock_guard lock(beforeCheckMutex_);
                before = beforeCheck_;
            }
            if (before) before(pid);
            return teamPeerCheck()(pid, uid, pidfd);
        };
        std::string error;
        ASSERT_TRUE(extension_.start("2.3", &error)) << error;
        socket_ = extension_.socketPath();
        // The socket is anyone's to connect to; its directory must be too.
        ::chmod(std::filesystem::path(socket_).parent_path().c_str(), 0755);
    }

    bool policyWasReset() {
        std::lock_guard lock(extension_.core.mutex);
        return !extension_.core.performed.empty();
    }

    std::optional<testing::UnprivilegedUser> nobody_;
    void setBeforeCheck(std::function<void(int pid)> hook) {
        // The check runs on the listener's threads, which learn of a peer through the kernel,
        // not through anything this thread wrote: the lock orders the two.
        std::lock_guard lock(beforeCheckMutex_);
        beforeCheck_ = std::move(hook);
    }

    std::mutex beforeCheckMutex_;
    std::function<void(int pid)> beforeCheck_;  // set before any peer connects
    FakeExtension extension_;
    std::string socket_;
};

TEST_F(FwctlAttack, AConnectionMadeBeforeExecingTheSignedToolIsNotServed) {
    // The unsigned attacker connects, forks a helper that keeps the socket, then becomes fwctl;
    // its check is held until the exec is done, as a check that comes late would be.
    // The hook may still run on the listener's thread as this body ends: it owns what it reads.
    auto attacker = std::make_shared<std::atomic<int>>(0);
    const std::string fwctl = FWCTL_PATH;
    setBeforeCheck([attacker, fwctl](int pid) {
        if (pid != attacker->load()) return;
        const auto deadline = std::chrono::steady_clock::now() + kGuard;
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code ignored;
            if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored) ==
                fwctl)
                return;
            std::this_thread::yield();
        }
    });
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const std::string socketPath = socket_;
    Forked child([&] {
        if (!testing::becomeUser(*nobody_)) ::_exit(1);
        // Not close-on-exec: the socket goes with the attacker into fwctl.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        fillUnixAddress(socketPath, address);
        char go = 0;
        if (::read(started[0], &go, 1) != 1) ::_exit(1);  // the parent knows the pid
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(1);
        int execed[2];
        if (::pipe2(execed, O_CLOEXEC) != 0) ::_exit(1);
        if (::fork() == 0) {
            ::close(execed[1]);
            char byte;
            while (::read(execed[0], &byte, 1) > 0) {
            }  // the end of the pipe: the attacker runs fwctl now
            char outcome = performOn(fd);
            (void)::write(report[1], &outcome, 1);
            ::_exit(0);
        }
        const char* argv[] = {fwctl.c_str(), "--socket", socketPath.c_str(), "watch", "30",
                              nullptr};
        ::execv(fwctl.c_str(), const_cast<char**>(argv));
        ::_exit(1);
    });
    *attacker = child.pid();
    ::close(report[1]);
    ASSERT_EQ(::write(started[1], "g", 1), 1);
    EXPECT_EQ(reportFrom(report[0]), 'R') << "the helper was served";
    EXPECT_FALSE(policyWasReset());
    ::close(report[0]);
    ::close(started[0]);
    ::close(started[1]);
}

TEST_F(FwctlAttack, TheToolsConnectionCannotBeTakenByAnotherProcessOfItsUser) {
    const std::string fwctl = FWCTL_PATH;
    const std::string socketPath = socket_;
    Forked victim([&] {
        if (!testing::becomeUser(*nobody_)) ::_exit(1);
        const char* argv[] = {fwctl.c_str(), "--socket", socketPath.c_str(), "watch", "30",
                              nullptr};
        ::execv(fwctl.c_str(), const_cast<char**>(argv));
    });
    // Served: the tool is on the server's client list.
    const auto deadline = std::chrono::steady_clock::now() + kGuard;
    while (extension_.server->connectedCount() == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(extension_.server->connectedCount(), 1u);

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const int server = ::getpid();
    const int victimPid = victim.pid();
    Forked thief([&] {
        ::close(report[0]);
        if (!testing::becomeUser(*nobody_)) ::_exit(1);
        char outcome = 'N';  // nothing taken
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, victimPid, 0));
        for (int n = 3; pidfd >= 0 && n < 64 && outcome == 'N'; ++n) {
            const int fd = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, n, 0));
            if (fd < 0) continue;
            ucred peer{};
            socklen_t length = sizeof peer;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                peer.pid == server) {
                const std::string frame = encodeFrame(
                    ChannelMessage::call(std::string(kSelectorPerform), 7, {}, kReset));
                if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) > 0) outcome = 'T';
            }
            ::close(fd);
        }
        (void)::write(report[1], &outcome, 1);
    });
    ::close(report[1]);
    const char outcome = reportFrom(report[0]);
    ::close(report[0]);
    EXPECT_EQ(outcome, 'N') << "the tool's socket was taken";
    EXPECT_FALSE(policyWasReset());
}

}  // namespace
}  // namespace velmora
