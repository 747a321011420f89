/*
 * Runs the extension's control-channel server on a real Unix socket over a fake core and checks
 * both ends: what connected apps receive and what the core records. Calls mostly go through
 * FilterClient, whose callbacks are turned into blocking results by await; two tests write raw
 * frames to send what the client would not. Pushes and core calls arrive on other threads, so they
 * are recorded under a mutex and waited for through a Signal. A test that counts broadcasts
 * registers its apps first, because connecting alone does not show that the server has listed
 * them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "filter/extension/ExtensionXPCServer.hpp"
#include "model/Json.hpp"
#include "platform/base/BundleInfo.hpp"
#include "platform/channel/ChannelSocket.hpp"
#include "platform/channel/ControlProtocol.hpp"
#include "platform/channel/FilterClient.hpp"
#include "tests/extension/FakeXPCServerCore.hpp"

namespace velmora {
namespace {

// One app connected through the client library, recording what the extension pushes.
struct App {
    std::unique_ptr<FilterClient> client;
    // Guards pushes and disconnected, which the client's callbacks write while the test thread
    // reads them.
    std::mutex mutex;
    Signal signal;
    std::vector<std::string> pushes;  // "SELECTOR BODY"
    bool disconnected = false;

    // The client goes first: its close handling still records into this app.
    ~App() { client.reset(); }

    // Counts all pushes since the app connected, not just new ones, so a push that arrived before
    // the call counts as well. Returns false if the guard time runs out first.
    bool waitForPushes(std::size_t count) {
        std::unique_lock lock(mutex);
        return signal.waitFor(lock, [&] { return pushes.size() >= count; });
    }
};

// Turns a call that answers through a callback into one that blocks for the answer. On a timeout
// it returns T{}, which for the optionals used here looks the same as an empty answer, so tests
// check for a value.
template <class T>
T await(std::function<void(std::function<void(T)>)> start) {
    // Shared, because std::function needs a copyable callback and a promise can only be moved. It
    // also keeps the promise alive for an answer that comes after the wait has given up.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    // The callback may run once only: a second set_value on the same promise throws.
    start([promise](T value) { promise->set_value(std::move(value)); });
    if (future.wait_for(kGuard) != std::future_status::ready) return T{};
    return future.get();
}

class XPCServer : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a server that
    // failed to start.
    void SetUp() override { ASSERT_TRUE(ext_.start("2.3", &error_)) << error_; }
    // Closes the clients while the server is still running; the server belongs to ext_, which
    // lives until the fixture is destroyed.
    void TearDown() override { apps_.clear(); }

    App& connectApp() {
        auto app = std::make_unique<App>();
        // The handlers keep this pointer and the caller gets a reference to the same object. Both
        // stay valid as apps_ grows, since the vector moves only the unique_ptr and not the App.
        App* raw = app.get();
        auto record = [raw](std::string line) {
            std::lock_guard lock(raw->mutex);
            raw->pushes.push_back(std::move(line));
            raw->signal.notify();
        };
        FilterClientHandlers handlers;
        handlers.onShowPrompt = [record](const std::string& b) { record("showPrompt: " + b); };
        handlers.onDismissPrompt = [record](const std::string& id) {
            record("dismissPrompt: " + id);
        };
        handlers.onPushDelta = [record](const std::string& b) { record("pushDelta: " + b); };
        handlers.onDisconnected = [raw] {
            std::lock_guard lock(raw->mutex);
            raw->disconnected = true;
            raw->signal.notify();
        };
        ChannelConnectError error;
        std::string detail;
        // The client's own check accepts any peer, so a refused connection in these tests comes
        // from the server's check, which ext_.refuse controls.
        app->client = FilterClient::connect(
            ext_.socketPath(), [](int, std::uint32_t, int) { return true; }, std::move(handlers),
            &error, &detail);
        // ASSERT macros need a function returning void, so a failed connection is only recorded
        // here and the test carries on.
        EXPECT_TRUE(app->client) << detail;
        apps_.push_back(std::move(app));
        return *raw;
    }

    // Registers, so the app is known to be in the server's list when it returns.
    std::optional<std::string> registerApp(App& app) {
        // Gives the version the server replied with, or nothing if no answer came.
        return await<std::optional<std::string>>(
            [&](auto done) { app.client->registerApp(std::move(done)); });
    }

    bool waitForDisconnects(int count) {
        std::unique_lock lock(ext_.core.mutex);
        return ext_.core.signal.waitFor(lock, [&] { return ext_.core.disconnects >= count; });
    }

    // Declared before apps_, so it is destroyed after them: members are torn down in reverse
    // order.
    FakeExtension ext_;
    std::string error_;
    std::vector<std::unique_ptr<App>> apps_;
};

// The id must be a well-formed UUID, as the parse result is dereferenced without a check.
PromptRequest promptWithID(const char* id) {
    PromptRequest request;
    request.id = *UUID::parse(id);
    request.reason = "new app";
    return request;
}

// Each registration sends both pending prompts to all connected apps, not just the new one. After
// two registrations the first app has 4 pushes and the second 2; after the third the counts are 6,
// 4 and 2.
TEST_F(XPCServer, RegisterRepliesTheVersionAndResendsPendingPromptsToEveryApp) {
    ext_.core.pending = {promptWithID("11111111-1111-4111-8111-111111111111"),
                         promptWithID("22222222-2222-4222-8222-222222222222")};
    App& first = connectApp();
    App& second = connectApp();
    EXPECT_EQ(registerApp(first), "2.3");
    EXPECT_EQ(registerApp(second), "2.3");
    ASSERT_TRUE(first.waitForPushes(4));  // its own registration and the second app's
    ASSERT_TRUE(second.waitForPushes(2));

    App& third = connectApp();
    EXPECT_EQ(registerApp(third), "2.3");
    ASSERT_TRUE(first.waitForPushes(6));
    ASSERT_TRUE(second.waitForPushes(4));
    ASSERT_TRUE(third.waitForPushes(2));
    const std::string expected = "showPrompt: " + json::encode(ext_.core.pending[1]);
    // The third app is the one inspected because it saw just one registration, so its two pushes
    // show the order of the pending list directly.
    std::lock_guard lock(third.mutex);
    EXPECT_EQ(third.pushes[0], "showPrompt: " + json::encode(ext_.core.pending[0]));
    EXPECT_EQ(third.pushes[1], expected);
}

TEST_F(XPCServer, RegisterFallsBackToVersionOneZero) {
    // SetUp has already started a server as 2.3. This replaces it, so the app must connect
    // afterwards.
    ASSERT_TRUE(ext_.start("", &error_)) << error_;
    EXPECT_EQ(registerApp(connectApp()), "1.0");
}

TEST_F(XPCServer, SnapshotIsTheCoreSnapshotAsJSON) {
    ext_.core.snapshotValue.extensionVersion = "2.3";
    ext_.core.snapshotValue.pendingPrompts = 4;
    App& app = connectApp();
    auto body = await<std::optional<std::string>>(
        [&](auto done) { app.client->fetchSnapshot(std::move(done)); });
    EXPECT_EQ(body, json::encode(ext_.core.snapshotValue));
}

TEST_F(XPCServer, CommandsReachTheCoreAndUndecodableOnesAreRefused) {
    App& app = connectApp();
    // The fake core stores each command re-encoded as JSON, so matching text at the end shows that
    // the command survived decoding in the server.
    const std::string command = json::encode(FilterCommand{FilterCommand::ClearHistory{}});
    auto reply = await<std::optional<std::string>>(
        [&](auto done) { app.client->perform(command, std::move(done)); });
    ASSERT_TRUE(reply);
    EXPECT_TRUE(json::decode<CommandResult>(*reply).ok);

    // Covers text that is not JSON as well as valid JSON naming an unknown command. Each gets a
    // normal reply with ok false, and the same app is used throughout, so a refusal must not close
    // the connection.
    for (const char* bad : {"", "not json", R"({"launchRockets":{}})"}) {
        auto refused = await<std::optional<std::string>>(
            [&](auto done) { app.client->perform(bad, std::move(done)); });
        ASSERT_TRUE(refused) << bad;
        const auto result = json::decode<CommandResult>(*refused);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, kUndecodableCommandMessage);
        EXPECT_FALSE(result.policy);
    }
    std::lock_guard lock(ext_.core.mutex);
    // Holds the good command alone: refused ones were answered without reaching the core.
    EXPECT_EQ(ext_.core.performed, std::vector<std::string>{command});
}

TEST_F(XPCServer, QueriesAreAnsweredByTheHistoryAndBadOnesWithFourEmptyLists) {
    App& app = connectApp();
    HistoryQuery query;
    query.limit = 5;
    auto reply = await<std::optional<std::string>>(
        [&](auto done) { app.client->query(json::encode(query), std::move(done)); });
    ASSERT_TRUE(reply);
    // The fake returns one event for any limit above zero, so a single event shows that the query
    // arrived with its limit.
    EXPECT_EQ(json::decode<HistoryResult>(*reply).events.size(), 1u);

    auto empty = await<std::optional<std::string>>(
        [&](auto done) { app.client->query("{", std::move(done)); });
    // The exact text matters: a bad query still yields a complete result with each list present,
    // so the app can decode it as usual.
    EXPECT_EQ(empty, R"({"events":[],"appTotals":[],"destinations":[],"dnsEvents":[]})");
    std::lock_guard lock(ext_.core.mutex);
    EXPECT_EQ(ext_.core.queries, 1);
}

TEST_F(XPCServer, PromptAnswersReachTheCoreAndUndecodableOnesAreDropped) {
    App& app = connectApp();
    PromptDecision decision;
    decision.promptID = *UUID::parse("33333333-3333-4333-8333-333333333333");
    decision.action = RuleAction::block;
    // True even for garbage, so the client does not check the body. It goes out before the good
    // answer, and would be expected at index 0 if the server let it through.
    ASSERT_TRUE(app.client->answerPrompt("garbage"));
    ASSERT_TRUE(app.client->answerPrompt(json::encode(decision)));
    {
        // The lock is confined to this block. Registering below makes the server ask the core for
        // pending prompts, which takes the same mutex and would stall if it were still held.
        std::unique_lock lock(ext_.core.mutex);
        ASSERT_TRUE(ext_.core.signal.waitFor(lock, [&] { return !ext_.core.answers.empty(); }));
        ASSERT_EQ(ext_.core.answers.size(), 1u);
        EXPECT_EQ(ext_.core.answers[0].first, decision.promptID);
        EXPECT_EQ(ext_.core.answers[0].second.action, RuleAction::block);
    }
    EXPECT_TRUE(registerApp(app)) << "a dropped answer leaves the connection open";
}

TEST_F(XPCServer, BlocklistsAreInstalledOffTheConnectionQueue) {
    App& app = connectApp();
    auto count = await<std::optional<std::int64_t>>([&](auto done) {
        app.client->installBlocklist("ads_trackers", 7, "a.example\nb.example\n", std::move(done));
    });
    // The 2 is the fake's fixed answer for this list, not a count of the lines sent. What is
    // tested is that the core's number comes back unchanged.
    EXPECT_EQ(count, 2);
    auto unknown = await<std::optional<std::int64_t>>(
        [&](auto done) { app.client->installBlocklist("other", 1, "x", std::move(done)); });
    EXPECT_EQ(unknown, 0);
    std::lock_guard lock(ext_.core.mutex);
    // Two entries, so the unknown list reached the core too: the zero is the core's answer and not
    // a refusal by the server.
    ASSERT_EQ(ext_.core.installs.size(), 2u);
    EXPECT_EQ(ext_.core.installs[0], std::make_tuple(std::string("ads_trackers"), std::int64_t{7},
                                                     std::string("a.example\nb.example\n")));
}

// Written as a raw frame, since the client's version is signed. The largest unsigned 64-bit value
// would turn into −1 if it were simply cast, and a blocklist would be installed under that
// version.
TEST_F(XPCServer, ABlocklistVersionBeyondTheSigned64BitRangeIsRefused) {
    const int fd = connectUnixSocket(ext_.socketPath());
    ASSERT_GE(fd, 0);
    const std::string frame = encodeFrame(ChannelMessage::call(
        "installBlocklist:version:text:reply:", 9,
        {"ads_trackers", std::numeric_limits<std::uint64_t>::max()}, "a.example\n"));
    ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    FrameDecoder decoder;
    ChannelMessage reply;
    auto status = FrameDecoder::Status::needMore;
    char buffer[4096];
    // A reply may arrive in several pieces, so bytes are fed to the decoder until it has a full
    // message. If the server closes or the read fails, the status stays needMore and the ASSERT
    // below reports it.
    while (status == FrameDecoder::Status::needMore) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        decoder.append({buffer, static_cast<std::size_t>(n)});
        status = decoder.next(reply);
    }
    ::close(fd);
    ASSERT_EQ(status, FrameDecoder::Status::message);
    EXPECT_EQ(reply.id, 9u);
    // The refusal is an ordinary reply of 0 with the caller's id, not a closed connection.
    EXPECT_EQ(reply.value, nlohmann::json(0));
    std::lock_guard lock(ext_.core.mutex);
    // installs[0] is safe to read in the message, because gtest evaluates it only when the check
    // fails, and then the list has an entry.
    EXPECT_TRUE(ext_.core.installs.empty()) << "installed as version "
                                            << std::get<1>(ext_.core.installs[0]);
}

TEST_F(XPCServer, BroadcastsReachEveryConnectedApp) {
    EXPECT_EQ(ext_.server->connectedCount(), 0u);
    ext_.server->pushDelta(LiveDelta{});  // nobody to send to: nothing happens

    App& first = connectApp();
    App& second = connectApp();
    // No prompts are pending, so registering pushes nothing and the lists compared below hold just
    // the broadcasts.
    registerApp(first);
    registerApp(second);
    EXPECT_EQ(ext_.server->connectedCount(), 2u);

    const auto request = promptWithID("44444444-4444-4444-8444-444444444444");
    ext_.server->showPrompt(request);
    ext_.server->dismissPrompt(request.id);
    LiveDelta delta;
    delta.removed = {request.id};
    ext_.server->pushDelta(delta);
    LiveDelta unencodable;
    // JSON has no way to write NaN, so this delta cannot be encoded. It is still sent, with an
    // empty body, which is the last expected entry.
    unencodable.counters.dayStart.secondsSince1970 = std::nan("");
    ext_.server->pushDelta(unencodable);

    const std::vector<std::string> expected = {
        "showPrompt: " + json::encode(request),
        "dismissPrompt: 44444444-4444-4444-8444-444444444444",
        "pushDelta: " + json::encode(delta),
        "pushDelta: ",
    };
    for (App* app : {&first, &second}) {
        ASSERT_TRUE(app->waitForPushes(4));
        std::lock_guard lock(app->mutex);
        // Compares whole lists, so order and the absence of extra pushes are checked too. The
        // dismissal carries the bare id, not JSON.
        EXPECT_EQ(app->pushes, expected);
    }
}

TEST_F(XPCServer, DisconnectsLeaveTheListAndTheLastOneTellsTheCore) {
    App& first = connectApp();
    App& second = connectApp();
    // Both must be listed before either leaves. Otherwise the first could come and go as the only
    // app, and the core would be told twice.
    registerApp(first);
    registerApp(second);
    // One app leaves by destroying its client and the other by closing it; the server has to treat
    // both the same.
    first.client.reset();
    second.client->close();
    ASSERT_TRUE(waitForDisconnects(1));
    EXPECT_EQ(ext_.server->connectedCount(), 0u);
    std::lock_guard lock(ext_.core.mutex);
    EXPECT_EQ(ext_.core.disconnects, 1) << "only the last one to leave tells the core";
}

TEST_F(XPCServer, APeerFailingTheCheckNeverGetsAReplyOrABroadcast) {
    App& good = connectApp();
    registerApp(good);
    // Set only after the good app has registered. The server reads the flag whenever it checks a
    // peer, so no restart is needed.
    ext_.refuse = true;
    App& bad = connectApp();
    // Connecting still succeeds for the refused app; the refusal shows only as a missing reply and
    // then a disconnect.
    EXPECT_FALSE(registerApp(bad));
    {
        std::unique_lock lock(bad.mutex);
        ASSERT_TRUE(bad.signal.waitFor(lock, [&] { return bad.disconnected; }));
    }
    ext_.refuse = false;
    ext_.server->pushDelta(LiveDelta{});
    // Once the good app has the delta, the broadcast has taken place, so the refused app's empty
    // list means it was left out.
    ASSERT_TRUE(good.waitForPushes(1));
    EXPECT_EQ(ext_.server->connectedCount(), 1u);
    std::lock_guard lock(bad.mutex);
    EXPECT_TRUE(bad.pushes.empty());
}

TEST_F(XPCServer, ProtocolViolationsCloseTheConnectionAndServingGoesOn) {
    const std::string path = ext_.socketPath();
    // Each message is well framed but breaks a rule of the protocol: an unknown selector, an id
    // missing or not allowed, too few, swapped or extra arguments, or a reply sent by the app.
    const std::vector<ChannelMessage> violations = {
        ChannelMessage::call("launchRockets:", 1),
        ChannelMessage::call("register:", std::nullopt),  // needs an id to be answered
        ChannelMessage::call("answerPrompt:", 3),         // has no reply
        ChannelMessage::call("installBlocklist:version:text:reply:", 4, {"ads_trackers"}),
        ChannelMessage::call("installBlocklist:version:text:reply:", 5, {7, "ads_trackers"}),
        ChannelMessage::call("fetchSnapshot:", 6, {"extra"}),
        ChannelMessage::reply(7, nlohmann::json("1.0")),
    };
    for (const auto& message : violations) {
        const int fd = connectUnixSocket(path);
        ASSERT_GE(fd, 0);
        const std::string frame = encodeFrame(message);
        ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        char buffer[256];
        // A read of 0 is the end of the stream: the server closed the connection without sending a
        // single byte first.
        EXPECT_EQ(::read(fd, buffer, sizeof buffer), 0) << frame.substr(8);
        ::close(fd);
    }
    // A new app is still served after all the closed connections.
    EXPECT_EQ(registerApp(connectApp()), "2.3");
}

TEST_F(XPCServer, AnAppThatDiesMidCallDoesNotDisturbTheServer) {
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    // The fake calls this before taking its mutex, so the core can still record other calls while
    // perform is held here. The future is shared because the lambda must be copyable for
    // std::function.
    ext_.core.blockPerform = [&entered, released] {
        entered.set_value();
        released.wait();
    };
    App& dying = connectApp();
    dying.client->perform(json::encode(FilterCommand{FilterCommand::ClearHistory{}}),
                          [](std::optional<std::string>) {});
    // Makes sure the core is inside perform before the client goes. Without this wait the app
    // might be gone before its call was handled, and nothing would be tested mid-call.
    entered.get_future().wait();
    dying.client.reset();
    // Lets perform return a result whose app has already left; the server has to cope with having
    // nobody to answer.
    release.set_value();
    ASSERT_TRUE(waitForDisconnects(1));
    // Must be cleared before the next command, as running the hook again would set the `entered`
    // promise a second time and throw.
    ext_.core.blockPerform = nullptr;

    App& next = connectApp();
    auto reply = await<std::optional<std::string>>([&](auto done) {
        next.client->perform(json::encode(FilterCommand{FilterCommand::ClearHistory{}}),
                             std::move(done));
    });
    ASSERT_TRUE(reply);
    EXPECT_TRUE(json::decode<CommandResult>(*reply).ok);
}

}  // namespace
}  // namespace velmora
