/*
 * Runs a real listener and real clients against each other over a Unix socket in a temporary
 * directory, and checks framing, reply matching, peer checks, back-pressure and shutdown. The
 * fixture's startServer() installs an echo handler that a test can override through onCall_, while
 * connect() and callAndWait() form the ordinary client side. Tests that need a broken or idle peer
 * write raw bytes to a plain socket instead. Server handlers run beside the test thread, so
 * results come back through promises, atomics or data under a mutex, and onCall_ has to be set
 * before a call can arrive.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/BundleInfo.hpp"
#include "platform/channel/ChannelClient.hpp"
#include "platform/channel/ChannelListener.hpp"
#include "platform/channel/ChannelSocket.hpp"
#include "platform/channel/ControlProtocol.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;
// Only a guard against a hang: every wait below ends as soon as its event happens.
constexpr auto kGuard = 20s;

// Passes any peer, for the tests that are not about the peer check.
bool acceptAll(int, std::uint32_t, int) {
    return true;
}

// Reads from a raw socket until the peer closes it; true when it did.
bool peerCloses(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        // An interrupted read is tried again. A reset counts as closed too, because a peer that
        // closes with bytes of ours still unread can end the connection that way.
        if (n < 0 && errno != EINTR) return errno == ECONNRESET;
    }
}

// Writes a length field of a frame by hand, highest byte first: 9 becomes the bytes 0, 0, 0, 9.
std::string bigEndian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Expects a single write to take all the bytes, so the socket has to be in blocking mode. A failed
// assertion here leaves only this helper; the calling test is marked as failed but goes on.
void writeAll(int fd, const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Gives each test a directory and socket path of its own, so tests running at the same time do not
// meet on one socket.
class ChannelTransport : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmora-channel-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The "run" directory is not made here: the listener has to create it, and the first test
        // checks the mode it gets.
        path_ = dir_ + "/run/K8RW2TF417.net.velmoravpn.firewall.xpc";
    }
    void TearDown() override {
        // The listener stops before its directory is removed from under it.
        listener_.reset();
        std::filesystem::remove_all(dir_);
    }

    // A server that echoes every call's body and first argument back as its reply. A handler may be
    // set to take over a call instead.
    void startServer(PeerCheck check = acceptAll, ChannelLimits limits = {}) {
        ChannelListenerOptions options;
        options.path = path_;
        options.peerCheck = std::move(check);
        options.limits = limits;
        options.onAccept = [this](const std::shared_ptr<ChannelConnection>& connection) {
            {
                std::lock_guard lock(mutex_);
                accepted_.push_back(connection);
            }
            // The handler takes a weak pointer so that it does not itself keep the connection
            // alive; it locks the pointer anew for each message and drops the message when the
            // connection is gone.
            std::weak_ptr<ChannelConnection> weak = connection;
            return ConnectionHandlers{
                [this, weak](ChannelMessage message) {
                    auto connection = weak.lock();
                    if (!connection) return;
                    // True from onCall_ means the call was taken over, with or without a reply;
                    // false lets it fall through to the echo.
                    if (onCall_ && onCall_(connection, message)) return;
                    // A message without an id expects no reply, so it is dropped here unless
                    // onCall_ took it.
                    if (message.id) {
                        std::optional<nlohmann::json> value;
                        if (!message.args.empty()) value = message.args[0];
                        connection->send(ChannelMessage::reply(*message.id, value, message.body));
                    }
                },
                [this] { ++closed_; }};
        };
        std::string error;
        listener_ = ChannelListener::start(std::move(options), &error);
        ASSERT_TRUE(listener_) << error;
    }

    // The path is always the fixture's, and a check is filled in only when the caller gave none.
    // The result can be null: a failed connect is recorded by EXPECT, which does not stop the
    // test.
    std::shared_ptr<ChannelClient> connect(ChannelClientOptions options = {}) {
        options.path = path_;
        if (!options.peerCheck) options.peerCheck = acceptAll;
        ChannelConnectError error;
        std::string detail;
        auto client = ChannelClient::connect(std::move(options), &error, &detail);
        EXPECT_TRUE(client) << detail;
        return client;
    }

    // Calls and waits for the reply (nullopt when none came).
    static std::optional<ChannelMessage> callAndWait(
        ChannelClient& client, std::string body, nlohmann::json args = nlohmann::json::array()) {
        // The callback shares ownership of the promise, because it may still run after the wait
        // below has given up and this function has returned.
        auto promise = std::make_shared<std::promise<std::optional<ChannelMessage>>>();
        auto future = promise->get_future();
        client.call("echo:", std::move(args), std::move(body),
                    [promise](std::optional<ChannelMessage> reply) { promise->set_value(reply); });
        // A timeout and a connection that ended both come out as nullopt, so callers cannot tell
        // them apart from the result.
        if (future.wait_for(kGuard) != std::future_status::ready) return std::nullopt;
        return future.get();
    }

    std::string dir_;
    std::string path_;
    std::unique_ptr<ChannelListener> listener_;
    // Read by the handler without mutex_, which is why tests set it before startServer().
    std::function<bool(const std::shared_ptr<ChannelConnection>&, const ChannelMessage&)> onCall_;
    std::mutex mutex_;
    // Filled by onAccept under mutex_. These strong references keep the connection objects alive
    // for the whole test, even after they have closed.
    std::vector<std::shared_ptr<ChannelConnection>> accepted_;
    // Counts the connections whose closed handler has run.
    std::atomic<int> closed_{0};
};

TEST_F(ChannelTransport, ServesACallAndCreatesTheSocketWithItsModes) {
    startServer();
    auto client = connect();
    // The arguments form the array ["a", 1], of which the echo returns only the first element as
    // the reply's value.
    auto reply = callAndWait(*client, "hello", {"a", 1});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "hello");
    EXPECT_EQ(reply->value, nlohmann::json("a"));

    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask leaves just the permission bits. On Linux connecting needs write permission on the
    // socket file, so 0666 lets processes of any user connect and leaves the decision to the peer
    // check.
    EXPECT_EQ(info.st_mode & 0777, 0666u);
    ASSERT_EQ(::stat((dir_ + "/run").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    client.reset();
    listener_.reset();
    EXPECT_FALSE(std::filesystem::exists(path_)) << "the socket file goes with the listener";
}

TEST_F(ChannelTransport, ReplacesAStaleSocketButNotALiveListener) {
    {
        // bind() creates the socket file and closing the descriptor does not remove it, which is
        // the state a server that crashed leaves behind.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        std::filesystem::create_directories(dir_ + "/run");
        ASSERT_TRUE(fillUnixAddress(path_, address));
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(stale);  // leaves the file behind with nobody listening
    }
    startServer();
    ASSERT_TRUE(callAndWait(*connect(), "x"));

    // The fixture's listener still holds the path here, so the second start has to fail with a
    // reason instead of taking the file over.
    ChannelListenerOptions second;
    second.path = path_;
    second.peerCheck = acceptAll;
    std::string error;
    EXPECT_FALSE(ChannelListener::start(std::move(second), &error));
    EXPECT_NE(error.find("already listening"), std::string::npos) << error;
}

TEST_F(ChannelTransport, RuntimeDirectoryComesFromTheEnvironment) {
    ::setenv("VELMORA_RUNTIME_DIR", "/tmp/velmora-elsewhere/", 1);
    // The trailing slash of the variable must not become a double slash in the path.
    EXPECT_EQ(channelSocketPath(kDefaultMachServiceName),
              "/tmp/velmora-elsewhere/K8RW2TF417.net.velmoravpn.firewall.xpc");
    ::unsetenv("VELMORA_RUNTIME_DIR");
    EXPECT_EQ(channelSocketPath("svc"), "/run/velmoravpn/svc");
}

TEST_F(ChannelTransport, ThePeerCheckSeesTheConnectingProcess) {
    // A promise can be set only once, which fits because this test makes a single connection and
    // so runs the check once.
    std::promise<std::tuple<int, std::uint32_t, int>> seen;
    startServer([&seen](int pid, std::uint32_t uid, int pidfd) {
        seen.set_value({pid, uid, pidfd});
        return true;
    });
    auto client = connect();
    auto [pid, uid, pidfd] = seen.get_future().get();
    // Client and server live in the same process, so both sides have to report this process's own
    // id.
    EXPECT_EQ(pid, ::getpid());
    EXPECT_EQ(uid, ::getuid());
    EXPECT_EQ(client->server().pid, ::getpid());
    (void)pidfd;  // -1 on kernels without SO_PEERPIDFD
}

TEST_F(ChannelTransport, APeerFailingTheCheckIsClosedBeforeAnyFrameIsRead) {
    startServer([](int, std::uint32_t, int) { return false; });
    std::atomic<bool> pushed{false};
    ChannelClientOptions options;
    auto disconnected = std::make_shared<std::promise<void>>();
    options.onDisconnected = [disconnected] { disconnected->set_value(); };
    options.acceptedCalls = {"push:"};
    options.onPush = [&pushed](const ChannelMessage&) { pushed = true; };
    // Connecting still succeeds, since the client's own check passes; the refusal shows only
    // afterwards, as a call without a reply and a disconnect.
    auto client = connect(std::move(options));
    EXPECT_FALSE(callAndWait(*client, "secret")) << "a refused peer never gets a reply";
    // The end of the connection is awaited first, so that accepted_ is looked at after the server
    // has made its decision.
    ASSERT_EQ(disconnected->get_future().wait_for(kGuard), std::future_status::ready);
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(accepted_.empty()) << "a refused peer is never handed on";
    EXPECT_FALSE(pushed);
}

TEST_F(ChannelTransport, AClientRefusesAServerFailingItsCheck) {
    startServer();
    // The client is built directly because the fixture's connect() counts a failed connection as a
    // test failure.
    ChannelClientOptions options;
    options.path = path_;
    options.peerCheck = [](int, std::uint32_t, int) { return false; };
    ChannelConnectError error = ChannelConnectError::none;
    EXPECT_FALSE(ChannelClient::connect(std::move(options), &error));
    EXPECT_EQ(error, ChannelConnectError::peerRejected);

    // No socket exists at this path, so the error has to differ from the one for a server that was
    // reached but refused.
    ChannelClientOptions nowhere;
    nowhere.path = dir_ + "/missing";
    nowhere.peerCheck = acceptAll;
    EXPECT_FALSE(ChannelClient::connect(std::move(nowhere), &error));
    EXPECT_EQ(error, ChannelConnectError::unreachable);
}

TEST_F(ChannelTransport, BadFramesCloseOnlyTheirConnection) {
    startServer();
    // A frame starts with L, the number of bytes after that field, then H, the length of the JSON
    // header within them. In "not JSON" L is 9: 4 bytes for H and 5 of text. In "H beyond L" the 6
    // bytes hold H and "{}", while H claims 100. The oversized frame has to be refused on its
    // length alone, as the bytes it announces never come.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"oversized", bigEndian(kMaxFrameLength + 1) + bigEndian(0)},
        {"H beyond L", bigEndian(6) + bigEndian(100) + "{}"},
        {"not JSON", bigEndian(9) + bigEndian(5) + "{{{{{"},
        {"not an object", bigEndian(6) + bigEndian(2) + "[]"},
    };
    for (const auto& [name, bytes] : cases) {
        const int fd = connectUnixSocket(path_);
        ASSERT_GE(fd, 0);
        writeAll(fd, bytes);
        EXPECT_TRUE(peerCloses(fd)) << name;
        ::close(fd);
    }
    // A truncated frame followed by the peer leaving: nothing is handled, nothing breaks.
    const int fd = connectUnixSocket(path_);
    // Twelve bytes cover both length fields and the first four bytes of the header, so the server
    // is left waiting for the rest when the peer closes.
    writeAll(fd, encodeFrame(ChannelMessage::call("echo:", 1, {}, "body")).substr(0, 12));
    ::close(fd);

    auto client = connect();
    auto reply = callAndWait(*client, "still serving");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "still serving");
}

TEST_F(ChannelTransport, RepliesAreMatchedByIdInAnyOrder) {
    std::mutex held;
    std::vector<std::pair<std::shared_ptr<ChannelConnection>, ChannelMessage>> calls;
    onCall_ = [&](const std::shared_ptr<ChannelConnection>& connection, const ChannelMessage& m) {
        std::lock_guard lock(held);
        calls.emplace_back(connection, m);
        // Nothing is answered until all three calls are held; the replies then go out in reverse,
        // "three" first, so matching by order of arrival would give the wrong bodies.
        if (calls.size() == 3) {
            for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
                it->first->send(
                    ChannelMessage::reply(*it->second.id, std::nullopt, "re:" + it->second.body));
            }
        }
        return true;
    };
    startServer();
    auto client = connect();
    std::vector<std::future<std::optional<ChannelMessage>>> futures;
    for (const char* body : {"one", "two", "three"}) {
        auto promise = std::make_shared<std::promise<std::optional<ChannelMessage>>>();
        futures.push_back(promise->get_future());
        client->call("echo:", {}, body, [promise](auto reply) { promise->set_value(reply); });
    }
    EXPECT_EQ(futures[0].get()->body, "re:one");
    EXPECT_EQ(futures[1].get()->body, "re:two");
    EXPECT_EQ(futures[2].get()->body, "re:three");
}

TEST_F(ChannelTransport, PushesReachTheHandlerAndUnknownOnesCloseTheConnection) {
    startServer();
    auto pushes = std::make_shared<std::promise<std::string>>();
    auto disconnected = std::make_shared<std::promise<void>>();
    ChannelClientOptions options;
    options.acceptedCalls = {"pushDelta:"};
    options.onPush = [pushes](const ChannelMessage& m) { pushes->set_value(m.selector + m.body); };
    options.onDisconnected = [disconnected] { disconnected->set_value(); };
    auto client = connect(std::move(options));
    // The echo needs an accepted connection, so its reply proves that accepted_.at(0) below is
    // filled.
    ASSERT_TRUE(callAndWait(*client, "ready"));  // the server has the connection now

    std::shared_ptr<ChannelConnection> server;
    {
        std::lock_guard lock(mutex_);
        server = accepted_.at(0);
    }
    server->send(ChannelMessage::call("pushDelta:", std::nullopt, {}, "{}"));
    EXPECT_EQ(pushes->get_future().get(), "pushDelta:{}");
    // This selector is not in acceptedCalls, so the client itself has to end the connection.
    server->send(ChannelMessage::call("unknown:", std::nullopt));
    EXPECT_EQ(disconnected->get_future().wait_for(kGuard), std::future_status::ready);
    EXPECT_FALSE(client->isConnected());
}

TEST_F(ChannelTransport, ASlowReaderIsDroppedWithoutStallingOthers) {
    auto slowEnd = std::make_shared<std::promise<std::shared_ptr<ChannelConnection>>>();
    onCall_ = [slowEnd](const std::shared_ptr<ChannelConnection>& connection,
                        const ChannelMessage& m) {
        // Only the "slow" call is taken over, to hand its connection to the test; the fast
        // client's call still gets its echo.
        if (m.body != "slow") return false;
        slowEnd->set_value(connection);
        return true;
    };
    ChannelLimits limits;
    // A limit of 1 MiB lets the queue fill after a few chunks.
    limits.writeQueueLimit = 1 << 20;
    startServer(acceptAll, limits);

    // A peer that makes one call and never reads again.
    const int slow = connectUnixSocket(path_);
    writeAll(slow, encodeFrame(ChannelMessage::call("echo:", 1, {}, "slow")));
    auto server = slowEnd->get_future().get();
    // The second client connects before the flood, so its call below shows that an existing
    // connection is still served.
    auto fast = connect();

    // Four chunks of 256 KiB make up the 1 MiB limit. The kernel's socket buffer takes some more,
    // so send() has to refuse long before the 1000 chunks allowed below.
    const std::string chunk(256 * 1024, 'x');
    int sent = 0;
    while (server->send(ChannelMessage::reply(0, std::nullopt, chunk))) {
        ++sent;
        ASSERT_LT(sent, 1000) << "the queue of a peer that does not read must be bounded";
    }
    // Reaching the limit has to close the connection, not merely refuse one message.
    EXPECT_FALSE(server->isOpen());
    auto reply = callAndWait(*fast, "unaffected");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "unaffected");
    ::close(slow);
}

TEST_F(ChannelTransport, ABusyHandlerPausesReadingWithoutLosingMessages) {
    std::promise<void> release;
    // The handler waits on a shared future because it may be called many times, and one release
    // has to let all those calls through.
    auto released = release.get_future().share();
    std::atomic<int> handled{0};
    onCall_ = [&handled, released](const std::shared_ptr<ChannelConnection>&,
                                   const ChannelMessage&) {
        released.wait();
        ++handled;
        return true;
    };
    ChannelLimits limits;
    // With the handler blocked, unhandled messages pile up to about this limit, after which the
    // server is expected to stop reading.
    limits.readBacklogLimit = 1 << 20;
    startServer(acceptAll, limits);

    // Write until the server stops taking bytes: it has paused reading this peer.
    const int fd = connectUnixSocket(path_);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const std::string frame =
        encodeFrame(ChannelMessage::call("echo:", std::nullopt, {}, std::string(64 * 1024, 'x')));
    int frames = 0;
    std::size_t offset = 0;
    // A write may take only part of a frame, so offset marks where the next one goes on, and
    // frames counts only those written in full. Once the server has stopped reading and the socket
    // buffer is full, the non-blocking write fails with EAGAIN, which ends the loop.
    for (;;) {
        const ssize_t n = ::write(fd, frame.data() + offset, frame.size() - offset);
        if (n < 0) {
            ASSERT_EQ(errno, EAGAIN);
            break;
        }
        offset += static_cast<std::size_t>(n);
        if (offset == frame.size()) {
            offset = 0;
            ++frames;
        }
        ASSERT_LT(frames, 1000) << "reading never paused";
    }
    // Finish the partial frame once the server reads again, then let the handler go.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The handler is released before the rest of the frame is written: the blocking write may need
    // the server to read again, and the server reads again only once the handler moves on.
    release.set_value();
    if (offset > 0) {
        writeAll(fd, frame.substr(offset));
        // The partial frame is complete now and counts as sent too.
        ++frames;
    }
    ::close(fd);
    while (closed_ == 0) std::this_thread::yield();
    // The comparison relies on the closed handler running after the last message has been handled.
    EXPECT_EQ(handled, frames) << "every message sent before the peer left is handled";
}

TEST_F(ChannelTransport, AHundredClientsAtOnce) {
    startServer();
    std::string error;
    // All hundred clients share this one loop instead of each bringing its own.
    auto loop = ChannelLoop::create(2, &error);
    ASSERT_TRUE(loop) << error;
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int i = 0; i < 100; ++i) {
        threads.emplace_back([&, i] {
            ChannelClientOptions options;
            options.loop = loop;
            auto client = connect(std::move(options));
            if (!client) return;
            auto reply = callAndWait(*client, std::to_string(i));
            // Each thread sends its own number, so a reply delivered to the wrong client would not
            // be counted.
            if (reply && reply->body == std::to_string(i)) ++answered;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(answered, 100);
}

TEST_F(ChannelTransport, AClientThatDiesMidCallLeavesTheServerServing) {
    auto replied = std::make_shared<std::promise<bool>>();
    auto received = std::make_shared<std::promise<void>>();
    std::atomic<bool> once{false};
    onCall_ = [&, replied, received](const std::shared_ptr<ChannelConnection>& connection,
                                     const ChannelMessage& m) {
        // The body is tested first, so the later "next" call is echoed as usual. exchange() lets
        // this branch run only once, because the promises below cannot be set twice.
        if (m.body != "die" || once.exchange(true)) return false;
        received->set_value();
        // The caller is gone by the time its reply is ready.
        while (connection->isOpen()) std::this_thread::yield();
        // send() on a closed connection has to return false, and that result is what the test
        // checks.
        replied->set_value(connection->send(ChannelMessage::reply(*m.id, std::nullopt, "late")));
        return true;
    };
    startServer();
    const int fd = connectUnixSocket(path_);
    writeAll(fd, encodeFrame(ChannelMessage::call("echo:", 1, {}, "die")));
    // A peer is served only while it holds its end: it leaves once its call is in.
    ASSERT_EQ(received->get_future().wait_for(kGuard), std::future_status::ready);
    ::close(fd);
    EXPECT_FALSE(replied->get_future().get());

    auto client = connect();
    EXPECT_TRUE(callAndWait(*client, "next"));
}

TEST_F(ChannelTransport, PendingCallsEndWhenTheServerGoes) {
    onCall_ = [](const std::shared_ptr<ChannelConnection>&, const ChannelMessage&) {
        return true;  // never replies
    };
    startServer();
    auto client = connect();
    auto promise = std::make_shared<std::promise<std::optional<ChannelMessage>>>();
    client->call("echo:", {}, "", [promise](auto reply) { promise->set_value(reply); });
    {
        // Wait until the server holds the call, then take the server away.
        for (;;) {
            // The lock is released at each turn of the loop, which gives onAccept the chance to
            // add the connection.
            std::lock_guard lock(mutex_);
            if (!accepted_.empty()) break;
        }
    }
    // accepted_ still holds a strong reference, so the connection has to be ended by the
    // listener's going, not by its last owner letting go.
    listener_.reset();
    auto future = promise->get_future();
    ASSERT_EQ(future.wait_for(kGuard), std::future_status::ready);
    // The waiting callback is run with nullopt, not dropped; otherwise a caller would wait
    // forever.
    EXPECT_FALSE(future.get());
    bool late = false;
    // The callback has to run before call() returns, which is why a plain local bool is enough
    // here.
    client->call("echo:", {}, "", [&late](auto reply) { late = !reply; });
    EXPECT_TRUE(late) << "a call after the end is answered at once";
}

}  // namespace
}  // namespace velmora
