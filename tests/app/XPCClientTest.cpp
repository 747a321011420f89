// The channel link against a small in-test service on a real socket, with the main queue on the
// manual clock: registering, pushes, teardown, the time-out watchdog and the server check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/core/XPCClient.hpp"
#include "model/Json.hpp"
#include "platform/base/Logger.hpp"
#include "support/LinkRecorder.hpp"
#include "support/TestControlServer.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora {
namespace {

using testing::LinkRecorder;
using testing::TestControlServer;

// What the calls of one test delivered, each counted.
struct Results {
    // The counters show a completion that ran twice, which the optionals below can't, since they
    // keep just the last value.
    int snapshots = 0, commands = 0, queries = 0, counts = 0;
    std::optional<FilterSnapshot> snapshot;
    std::optional<CommandResult> command;
    std::optional<HistoryResult> query;
    std::optional<std::int64_t> count;
    // One round of callAll() ends at 4; a higher total means some completion ran more than once.
    int total() const { return snapshots + commands + queries + counts; }
};

// Server and client meet at path_. A test sets server_.hold if it wants calls left unanswered,
// starts the server, builds the link with client() and then registers. Replies, pushes and
// time-outs reach the test as it pumps rec_ or advances its clock.
class XPCClientTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    // The link goes first, so stopping the server can't be reported to a client that is still
    // alive.
    void TearDown() override {
        client_.reset();
        server_.stop();
    }

    // A failed ASSERT in a helper returns from the helper alone; the test body still runs on.
    void startServer() {
        std::string why;
        ASSERT_TRUE(server_.start(path_, &why)) << why;
    }
    // Builds the link but doesn't connect it, and replaces any earlier one. The limits are seconds
    // on the manual clock; installing a blocklist has its own, ten times longer by default.
    XPCClient& client(double callTimeout = 60, double installTimeout = 600) {
        XPCClientOptions options;
        options.socketPath = path_;
        options.logger = logger_;
        options.callTimeout = callTimeout;
        options.installBlocklistTimeout = installTimeout;
        client_ = std::make_unique<XPCClient>(rec_.main, options);
        client_->setCallbacks(rec_.callbacks());
        return *client_;
    }
    // The argument is the running total of "connected 1.0" events, not how often to connect: a
    // test that registers a second time passes 2, because the recorder still holds the first
    // event.
    void connectAndRegister(int times = 1) {
        client_->connect();
        ASSERT_TRUE(rec_.pumpUntil([&] { return rec_.count("connected 1.0") == times; }));
        ASSERT_TRUE(client_->isConnected());
    }
    // Starts one call of each kind that has a completion. The lambdas hold r by reference, so it
    // must outlive the replies; tests therefore wait until its total is 4.
    void callAll(Results& r) {
        client_->fetchSnapshot(
            [&](std::optional<FilterSnapshot> s) { ++r.snapshots, r.snapshot = s; });
        client_->perform(FilterCommand{}, [&](CommandResult c) { ++r.commands, r.command = c; });
        client_->query(HistoryQuery{}, [&](HistoryResult q) { ++r.queries, r.query = q; });
        client_->installBlocklist("ads_trackers", 3, "a.example\n",
                                  [&](std::int64_t n) { ++r.counts, r.count = n; });
    }
    // What each call must deliver when no reply can come: no snapshot, a failed command with a
    // message and no policy, an empty history and a count of 0, each exactly once. The ASSERTs
    // guard the dereferences that follow them.
    static void expectFallbacks(const Results& r) {
        EXPECT_EQ(r.snapshots, 1);
        EXPECT_FALSE(r.snapshot.has_value());
        EXPECT_EQ(r.commands, 1);
        ASSERT_TRUE(r.command.has_value());
        EXPECT_FALSE(r.command->ok);
        EXPECT_EQ(r.command->message, "The firewall extension isn't reachable right now.");
        EXPECT_FALSE(r.command->policy.has_value());
        EXPECT_EQ(r.queries, 1);
        ASSERT_TRUE(r.query.has_value());
        EXPECT_TRUE(r.query->events.empty() && r.query->appTotals.empty() &&
                    r.query->destinations.empty() && r.query->dnsEvents.empty());
        EXPECT_EQ(r.counts, 1);
        EXPECT_EQ(r.count, 0);
    }

    // Keeps the log in memory, so the time-out tests can look for the exact error line.
    std::shared_ptr<MemoryLogSink> sink_ = std::make_shared<MemoryLogSink>();
    std::shared_ptr<Logger> logger_ =
        std::make_shared<Logger>("net.velmoravpn.firewall.app", "xpc", sink_);
    LinkRecorder rec_;
    TestControlServer server_;
    testing::TempDirectory dir_;
    // Built from dir_, so it has to stay declared after it.
    std::string path_ = dir_.file("K8RW2TF417.net.velmoravpn.firewall.xpc");
    // Declared after rec_ and logger_, which it was built with, so it is destroyed before them.
    std::unique_ptr<XPCClient> client_;
};

// The server is running here, so an empty received() shows that the link held the calls back, not
// that there was nobody to take them.
TEST_F(XPCClientTest, WithoutAConnectionEveryCallEndsWithItsFallbackAndNothingIsSent) {
    startServer();
    client();
    Results r;
    callAll(r);
    // An answer has no completion, so it adds nothing to the total of 4; the empty received()
    // further down covers it.
    client_->answer(PromptDecision{});
    ASSERT_TRUE(rec_.pumpUntil([&] { return r.total() == 4; }));
    expectFallbacks(r);
    // Pumping stops as soon as the total is 4. Settling before counting again lets a late second
    // completion or a stray event show up.
    rec_.settle();
    EXPECT_EQ(r.total(), 4);
    EXPECT_TRUE(server_.received().empty());
    EXPECT_TRUE(rec_.events.empty());
}

TEST_F(XPCClientTest, ConnectingTwiceRegistersOnceAndRepliesArrive) {
    startServer();
    client();
    client_->connect();
    client_->connect();
    // This is the third connect() in a row with no pumping between them, and the service must
    // still see a single "register:".
    connectAndRegister();
    Results r;
    callAll(r);
    ASSERT_TRUE(rec_.pumpUntil([&] { return r.total() == 4; }));
    // "done" and 7 are the server's replies. Both differ from the fallbacks, so they prove that
    // the answers came over the socket.
    EXPECT_EQ(r.command->message, "done");
    EXPECT_TRUE(r.command->ok);
    EXPECT_EQ(r.count, 7);
    EXPECT_FALSE(r.snapshot.has_value());  // an empty body is no snapshot
    auto calls = server_.received();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "register:"), 1);
    EXPECT_EQ(rec_.events, std::vector<std::string>{"connected 1.0"});
}

TEST_F(XPCClientTest, PushesReachTheCallbacksInOrderAndBadOnesAreDropped) {
    startServer();
    client();
    connectAndRegister();
    PromptRequest request;
    request.id = UUID::random();
    std::string lower = request.id.string();
    // The id goes out in lower case while the expected event uses the spelling of string(), so
    // reading an id must not depend on its case. The cast to unsigned char is needed because
    // tolower is undefined for negative values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    LiveDelta delta;
    delta.counters.allowedToday = 3;

    // Each bad push goes out just before a good one of the same kind: broken JSON, an id that is
    // no UUID, an empty body. With the connect event the three good ones make 4, so a bad one that
    // got through would spoil the exact list below.
    server_.push("showPrompt:", nlohmann::json::array(), "{not json");
    server_.push("showPrompt:", nlohmann::json::array(), json::encode(request));
    server_.push("dismissPrompt:", nlohmann::json::array({"not-a-uuid"}), "");
    server_.push("dismissPrompt:", nlohmann::json::array({lower}), "");
    server_.push("pushDelta:", nlohmann::json::array(), "");
    server_.push("pushDelta:", nlohmann::json::array(), json::encode(delta));
    ASSERT_TRUE(rec_.pumpUntil([&] { return rec_.events.size() == 4; }));
    EXPECT_EQ(rec_.events,
              (std::vector<std::string>{"connected 1.0", "prompt " + request.id.string(),
                                        "dismiss " + request.id.string(), "delta 3"}));
    // A push that can't be read is dropped alone; it doesn't cost the connection.
    EXPECT_TRUE(client_->isConnected());

    PromptDecision decision;
    decision.promptID = request.id;
    client_->answer(decision);
    // The first call was "register:", so the answer is the second.
    ASSERT_TRUE(server_.waitForCalls(2));
    EXPECT_EQ(server_.received().back(), "answerPrompt:");
}

TEST_F(XPCClientTest, TheServiceEndingMidCallGivesEveryCallItsFallbackAndOneDisconnect) {
    // Held calls reach the server but get no reply, which keeps all four waiting until the socket
    // closes. "register:" isn't held, or the link would never come up.
    server_.hold = {
        "fetchSnapshot:", "perform:reply:", "query:reply:", "installBlocklist:version:text:reply:"};
    startServer();
    client();
    connectAndRegister();
    Results r;
    callAll(r);
    // Five is the registration plus the four calls. Closing earlier could catch some of them
    // before they were sent, which would test another path.
    ASSERT_TRUE(server_.waitForCalls(5));
    server_.closeAll();
    ASSERT_TRUE(rec_.pumpUntil([&] { return r.total() == 4 && rec_.count("disconnected") == 1; }));
    expectFallbacks(r);
    EXPECT_FALSE(client_->isConnected());
    client_->handleDisconnect();  // already torn down: silent
    rec_.settle();
    EXPECT_EQ(rec_.count("disconnected"), 1);
    EXPECT_EQ(r.total(), 4);

    // The owner connects again; every connect registers anew.
    connectAndRegister(2);
}

// A caller has to get its fallback before the owner hears of the disconnect, so the test needs
// both in one sequence.
TEST_F(XPCClientTest, TearingDownEndsTheWaitingCallsBeforeTheOneDisconnect) {
    server_.hold = {"perform:reply:"};
    startServer();
    client();
    connectAndRegister();
    std::vector<std::string> order;
    client_->perform(FilterCommand{}, [&](CommandResult c) { order.push_back(*c.message); });
    // Registration and the held command: once both have arrived, the command is waiting for a
    // reply.
    ASSERT_TRUE(server_.waitForCalls(2));
    // Swaps in a disconnect callback that writes to the same vector as the command's completion,
    // since separate records couldn't show which came first. The other callbacks stay those of the
    // recorder.
    client_->setCallbacks([&] {
        auto c = rec_.callbacks();
        c.onDisconnected = [&] { order.push_back("disconnected"); };
        return c;
    }());
    // The second call finds the link already torn down and must add nothing, so the vector ends
    // with two entries, not three.
    client_->handleDisconnect();
    client_->handleDisconnect();
    ASSERT_TRUE(rec_.pumpUntil([&] { return order.size() == 2; }));
    rec_.settle();
    EXPECT_EQ(order, (std::vector<std::string>{"The firewall extension isn't reachable right now.",
                                               "disconnected"}));
}

// Two held calls with different limits share one link, which shows that each runs out on its own
// limit and that running out doesn't close the connection.
TEST_F(XPCClientTest, AnUnansweredCallEndsWithItsFallbackAfterItsTimeOutAndTheLinkStays) {
    server_.hold = {"query:reply:", "installBlocklist:version:text:reply:"};
    startServer();
    client();
    connectAndRegister();
    Results r;
    client_->query(HistoryQuery{}, [&](HistoryResult q) { ++r.queries, r.query = q; });
    client_->installBlocklist("telemetry", 1, "x\n",
                              [&](std::int64_t n) { ++r.counts, r.count = n; });
    ASSERT_TRUE(server_.waitForCalls(3));
    // The clock moves just when told to, so both limits can be checked to the second. At 59
    // nothing has ended; one more second makes 60 and ends the query alone.
    rec_.dispatcher.advance(59);
    EXPECT_EQ(r.total(), 0);
    rec_.dispatcher.advance(1);
    EXPECT_EQ(r.queries, 1);
    EXPECT_TRUE(r.query->events.empty());
    EXPECT_TRUE(sink_->contains(LogLevel::error,
                                "query:reply: got no reply in 60 s, completing with its fallback"));
    // 60 + 539 = 599, one second short of the blocklist limit of 600; the next step reaches it.
    rec_.dispatcher.advance(539);
    EXPECT_EQ(r.counts, 0);
    rec_.dispatcher.advance(1);
    EXPECT_EQ(r.counts, 1);
    EXPECT_EQ(r.count, 0);

    // The connection is still there and answers the next call.
    EXPECT_TRUE(client_->isConnected());
    // This call isn't in the hold list, so its reply shows the link still works after two
    // time-outs.
    client_->perform(FilterCommand{}, [&](CommandResult c) { ++r.commands, r.command = c; });
    ASSERT_TRUE(rec_.pumpUntil([&] { return r.commands == 1; }));
    EXPECT_EQ(r.command->message, "done");
    EXPECT_EQ(rec_.count("disconnected"), 0);
}

// Registration differs from other calls: without its reply the link is of no use, so running out
// closes it and reports a disconnect.
TEST_F(XPCClientTest, AServiceThatNeverAnswersRegisterIsLeftAfterTheTimeOut) {
    server_.hold = {"register:"};
    startServer();
    // A limit of 5 shows that registration follows the configured call time-out rather than a
    // fixed one; the log line must name the same number.
    client(5);
    client_->connect();
    // The clock is advanced once the registration is known to have arrived, so the time-out hits a
    // call that is really waiting.
    ASSERT_TRUE(server_.waitForCalls(1));
    rec_.dispatcher.advance(5);
    ASSERT_TRUE(rec_.pumpUntil([&] { return rec_.count("disconnected") == 1; }));
    EXPECT_FALSE(client_->isConnected());
    EXPECT_TRUE(sink_->contains(LogLevel::error, "register: got no reply in 5 s, closing"));
}

// No server was started, so nothing listens at path_. A failed connect is reported like a lost
// one, as a single disconnect.
TEST_F(XPCClientTest, NoServiceAtAllIsOneDisconnect) {
    client();
    client_->connect();
    ASSERT_TRUE(rec_.pumpUntil([&] { return rec_.count("disconnected") == 1; }));
    rec_.settle();
    EXPECT_EQ(rec_.events, std::vector<std::string>{"disconnected"});
}

TEST_F(XPCClientTest, ASocketOfAnotherUserIsNeverUsed) {
    // The system lets a process give a file away just with root's rights, so other runs skip this
    // test.
    if (::geteuid() != 0) GTEST_SKIP() << "giving the socket to another user needs root";
    startServer();
    // The test runs as user 0 here, so any other owner makes the socket foreign to the client.
    ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
    client();
    client_->connect();
    ASSERT_TRUE(rec_.pumpUntil([&] { return rec_.count("disconnected") == 1; }));
    rec_.settle();
    // Not even "register:" may arrive: the owner is checked before anything is sent.
    EXPECT_TRUE(server_.received().empty());
    EXPECT_EQ(rec_.count("connected 1.0"), 0);
}

// The script prints "ready" once it listens, accepts one connection, and counts bytes until the
// peer closes or stays silent for 2 seconds. It then prints the count, so the test learns from the
// other end whether anything was sent.
TEST_F(XPCClientTest, AServerThatIsNotTheMakersIsNeverSentAByte) {
    // A listener written in Python: its interpreter is no program of the maker's.
    const std::string script =
        "import socket,sys,os\n"
        "p=sys.argv[1]\n"
        "s=socket.socket(socket.AF_UNIX)\n"
        "s.bind(p)\n"
        "os.chmod(p,0o666)\n"
        "s.listen(1)\n"
        "print('ready',flush=True)\n"
        "c,_=s.accept()\n"
        "c.settimeout(2)\n"
        "n=0\n"
        "try:\n"
        "  while True:\n"
        "    d=c.recv(4096)\n"
        "    if not d: break\n"
        "    n+=len(d)\n"
        "except socket.timeout: pass\n"
        "print('received',n,flush=True)\n";
    const std::string scriptPath = dir_.file("server.py");
    {
        // The inner block closes the file, which also flushes it, before Python reads it.
        std::FILE* f = std::fopen(scriptPath.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    // Opened for reading, the pipe carries the script's output; both of its lines come back
    // through it.
    std::FILE* server = ::popen(("python3 " + scriptPath + " " + path_).c_str(), "r");
    ASSERT_NE(server, nullptr);
    char line[128] = {};
    // Blocks until the script listens. Connecting sooner would fail for want of a socket and pass
    // the disconnect check for the wrong reason.
    ASSERT_NE(std::fgets(line, sizeof line, server), nullptr);
    EXPECT_STREQ(line, "ready\n");

    client();
    client_->connect();
    ASSERT_TRUE(rec_.pumpUntil([&] { return rec_.count("disconnected") == 1; }));
    // Waits for the script's count, which comes when the refused connection closes or its 2
    // seconds run out.
    ASSERT_NE(std::fgets(line, sizeof line, server), nullptr);
    ::pclose(server);
    EXPECT_STREQ(line, "received 0\n");
    EXPECT_EQ(rec_.count("connected 1.0"), 0);
    // After the refusal the link acts as if never connected: calls end with their fallbacks.
    Results r;
    callAll(r);
    ASSERT_TRUE(rec_.pumpUntil([&] { return r.total() == 4; }));
    expectFallbacks(r);
}

}  // namespace
}  // namespace velmora
