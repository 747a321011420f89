// Who gets a connection served, and what one peer or user may take of the service: the peer
// check looks at every process holding a client's end, checks run apart from the handlers
// with a bound per user, each user has a bounded number of connections, and incomplete frames
// share one memory budget.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/channel/ChannelListener.hpp"
#include "platform/channel/ChannelSocket.hpp"
#include "tests/support/HoldingChild.hpp"
#include "tests/support/Unprivileged.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;
// Only a guard against a hang: every wait below ends as soon as its event happens.
constexpr auto kGuard = 20s;

// False when the server closed the connection first.
bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Waits, without sleeping, for a condition that the server's threads make true.
template <class Pred>
bool eventually(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + kGuard;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// What comes back on a raw connection: the echoed body of one reply, or nullopt when the
// server closed the connection first.
std::optional<std::string> replyOrClose(int fd) {
    std::string bytes;
    char buffer[4096];
    FrameDecoder decoder;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(kGuard / 1ms)) <= 0) return "no answer at all";
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        decoder.append(std::string_view(buffer, static_cast<std::size_t>(n)));
        ChannelMessage message;
        if (decoder.next(message) == FrameDecoder::Status::message) return message.body;
    }
}

// Calls echo: on a fresh raw connection and tells what came back.
std::optional<std::string> callOnce(const std::string& path, const std::string& body) {
    const int fd = connectUnixSocket(path);
    if (fd < 0) return "cannot connect";
    sendAll(fd, encodeFrame(ChannelMessage::call("echo:", 1, {}, body)));
    auto reply = replyOrClose(fd);
    ::close(fd);
    return reply;
}

class ChannelAdmission : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmora-admission-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Children that run as another user reach the socket too.
        ::chmod(dir_.c_str(), 0755);
        path_ = dir_ + "/K8RW2TF417.net.velmoravpn.firewall.xpc";
    }
    void TearDown() override {
        listener_.reset();
        std::filesystem::remove_all(dir_);
    }

    // A server that echoes each call's body, with the given check.
    void startServer(ChannelListenerOptions options) {
        options.path = path_;
        options.onAccept = [this](const std::shared_ptr<ChannelConnection>& connection) {
            std::weak_ptr<ChannelConnection> weak = connection;
            return ConnectionHandlers{[weak](ChannelMessage message) {
                                          auto connection = weak.lock();
                                          if (connection && message.id) {
                                              connection->send(ChannelMessage::reply(
                                                  *message.id, std::nullopt, message.body));
                                          }
                                      },
                                      [this] {
                                          std::lock_guard lock(mutex_);
                                          ++closed_;
                                          changed_.notify_all();
                                      }};
        };
        std::string error;
        listener_ = ChannelListener::start(std::move(options), &error);
        ASSERT_TRUE(listener_) << error;
    }
    static ChannelListenerOptions acceptingAll() {
        ChannelListenerOptions options;
        options.peerCheck = [](int, std::uint32_t, int) { return true; };
        return options;
    }
    void waitForClosed(int count) {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, kGuard, [&] { return closed_ >= count; }));
    }

    std::string dir_;
    std::string path_;
    std::unique_ptr<ChannelListener> listener_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int closed_ = 0;
};

TEST_F(ChannelAdmission, AClientEndThatSurvivesAnExecIsRefused) {
    startServer(acceptingAll());
    // Not close-on-exec: the end could have come into its process through an exec, and the
    // program the check would see is not the one that connected.
    const int inherited = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    ASSERT_TRUE(fillUnixAddress(path_, address));
    ASSERT_EQ(::connect(inherited, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sendAll(inherited, encodeFrame(ChannelMessage::call("echo:", 1, {}, "secret")));
    EXPECT_EQ(replyOrClose(inherited), std::nullopt);
    ::close(inherited);

    EXPECT_EQ(callOnce(path_, "close-on-exec"), "close-on-exec");
}

TEST_F(ChannelAdmission, EveryProcessHoldingTheClientsEndIsChecked) {
    // The connecting process's check waits until a child holds the end as well.
    std::mutex held;
    std::condition_variable forked;
    int childPid = 0;
    std::set<int> asked;
    ChannelListenerOptions options;
    options.peerCheck = [&](int pid, std::uint32_t, int) {
        std::unique_lock lock(held);
        asked.insert(pid);
        if (pid == ::getpid()) forked.wait_for(lock, kGuard, [&] { return childPid != 0; });
        return pid == ::getpid();  // the child runs a program that fails
    };
    startServer(std::move(options));

    const int fd = connectUnixSocket(path_);
    ASSERT_GE(fd, 0);
    testing::HoldingChild<int> child([] { return 1; });
    {
        std::lock_guard lock(held);
        childPid = child.pid();
    }
    forked.notify_all();
    sendAll(fd, encodeFrame(ChannelMessage::call("echo:", 1, {}, "secret")));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(held);
        return asked == std::set<int>{::getpid(), childPid};
    })) << "the child that holds the end is checked too";
    // The child holds the server's end as well (it is a fork of this process): once it has
    // gone, the server's close shows.
    child.end();
    EXPECT_EQ(replyOrClose(fd), std::nullopt) << "a holder that fails the check is never served";
    ::close(fd);
}

TEST_F(ChannelAdmission, EachUserHoldsABoundedNumberOfConnections) {
    ChannelListenerOptions options = acceptingAll();
    options.connectionsPerUser = 2;
    options.connectionsForRoot = 2;
    startServer(std::move(options));

    std::vector<int> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(connectUnixSocket(path_));
        ASSERT_TRUE(sendAll(held.back(), encodeFrame(ChannelMessage::call("echo:", 1, {}, "in"))));
        ASSERT_EQ(replyOrClose(held.back()), "in");
    }
    EXPECT_EQ(callOnce(path_, "one too many"), std::nullopt) << "refused at once, unchecked";

    // A place comes free when one of the user's connections closes.
    ::close(held.back());
    held.pop_back();
    waitForClosed(1);
    EXPECT_EQ(callOnce(path_, "again"), "again");
    for (int fd : held) ::close(fd);
}

TEST_F(ChannelAdmission, AnUnprivilegedUsersConnectionsAreBoundedAndLeaveOthersServed) {
    const auto nobody = testing::nobodyUser();
    if (!nobody) GTEST_SKIP() << "needs root to run peers as another user";
    ChannelListenerOptions options = acceptingAll();
    options.connectionsPerUser = 3;
    startServer(std::move(options));

    // The user opens connections until one is refused, and holds them: how many were served.
    const std::string path = path_;
    testing::HoldingChild<int> user([&] {
        if (!testing::becomeUser(*nobody)) return -1;
        for (int served = 0; served < 10; ++served) {
            const int fd = connectUnixSocket(path);
            if (fd < 0) return -2;
            sendAll(fd, encodeFrame(ChannelMessage::call("echo:", 1, {}, "watch")));
            if (replyOrClose(fd) != "watch") return served;
        }
        return 10;
    });
    EXPECT_EQ(user.value(), 3);
    EXPECT_EQ(callOnce(path_, "the app"), "the app") << "another user is still served";
}

TEST_F(ChannelAdmission, IncompleteFramesShareOneBudget) {
    auto budget = std::make_shared<SharedByteBudget>(1 << 20);
    ChannelListenerOptions options = acceptingAll();
    options.limits.partialFrameBudget = budget;
    startServer(std::move(options));

    // One peer starts a frame of 900 KiB and sends 600 KiB of it.
    const std::string frame =
        encodeFrame(ChannelMessage::call("echo:", 1, {}, std::string(900 * 1024, 'a')));
    const int first = connectUnixSocket(path_);
    ASSERT_TRUE(sendAll(first, frame.substr(0, 600 * 1024)));
    ASSERT_TRUE(eventually([&] { return budget->used() >= 600 * 1024; }));

    // A second peer's 600 KiB no longer fit: it is closed.
    const int second = connectUnixSocket(path_);
    sendAll(second, frame.substr(0, 600 * 1024));
    EXPECT_EQ(replyOrClose(second), std::nullopt);
    ::close(second);

    // The first finishes its frame and is served; its bytes leave the budget.
    ASSERT_TRUE(sendAll(first, frame.substr(600 * 1024)));
    auto reply = replyOrClose(first);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 900u * 1024u);
    EXPECT_TRUE(eventually([&] { return budget->used() == 0; }));
    ::close(first);
}

TEST_F(ChannelAdmission, SlowChecksOfOneUserHoldUpNeitherHandlersNorOtherUsers) {
    const auto nobody = testing::nobodyUser();
    if (!nobody) GTEST_SKIP() << "needs root to run peers as another user";
    // Every check of the other user's connections hangs until the end of the test, as the
    // hashing of a huge program would. The listener outlives this body and may still run the
    // checks queued behind the stuck one, so what they touch is owned by them.
    struct Hold {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> stuck{0};
    };
    auto hold = std::make_shared<Hold>();
    // Let go on every way out of the test, so the listener can end.
    std::shared_ptr<void> letGo(nullptr, [hold](void*) { hold->release.set_value(); });
    ChannelListenerOptions options;
    options.peerCheck = [hold, uid = nobody->uid](int, std::uint32_t peerUid, int) {
        if (peerUid != uid) return true;
        ++hold->stuck;
        hold->released.wait();
        return false;
    };
    startServer(std::move(options));
    const int served = connectUnixSocket(path_);
    ASSERT_TRUE(sendAll(served, encodeFrame(ChannelMessage::call("echo:", 1, {}, "before"))));
    ASSERT_EQ(replyOrClose(served), "before");

    std::vector<std::unique_ptr<testing::HoldingChild<int>>> peers;
    // Each child holds the pipes of the ones made before it: they end newest first.
    std::shared_ptr<void> endPeers(nullptr, [&peers](void*) {
        for (auto it = peers.rbegin(); it != peers.rend(); ++it) (*it)->end();
    });
    for (int i = 0; i < 8; ++i) {
        peers.push_back(std::make_unique<testing::HoldingChild<int>>([&] {
            if (!testing::becomeUser(*nobody)) return 0;
            return connectUnixSocket(path_) >= 0 ? 1 : 0;
        }));
        ASSERT_EQ(peers.back()->value(), 1);
    }
    ASSERT_TRUE(eventually([&] { return hold->stuck > 0; }));

    // A served client's calls and a new client of another user go through meanwhile.
    ASSERT_TRUE(sendAll(served, encodeFrame(ChannelMessage::call("echo:", 2, {}, "during"))));
    EXPECT_EQ(replyOrClose(served), "during");
    EXPECT_EQ(callOnce(path_, "newcomer"), "newcomer");
    EXPECT_EQ(hold->stuck, 1) << "one check of the user at a time";
    ::close(served);
}

TEST_F(ChannelAdmission, AClientFromAnotherNetworkNamespaceIsCheckedAndServed) {
    // The connection's ends then belong to the client's namespace, not the service's.
    startServer(acceptingAll());
    std::optional<std::string> reply = "not run";
    bool unshared = false;
    std::thread([&] {
        unshared = ::unshare(CLONE_NEWNET) == 0;  // this thread alone
        if (unshared) reply = callOnce(path_, "across");
    }).join();
    if (!unshared) GTEST_SKIP() << "needs root to make a network namespace";
    EXPECT_EQ(reply, "across");
}

}  // namespace
}  // namespace velmora
