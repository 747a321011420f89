/*
 * Checks the firewall core from the client's end of a real socket: requests go through
 * FilterClient to ExtensionXPCServer, then through the FirewallCoreXPC adapter to a core, and the
 * answers come back as callbacks. The fixture builds a private directory, server, core and client
 * for the test, and await turns each callback into a blocking result. The work runs on the system
 * dispatcher's real threads, so the waits are in real time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "filter/extension/ExtensionXPCServer.hpp"
#include "filter/extension/FirewallCoreXPC.hpp"
#include "model/Json.hpp"
#include "platform/channel/client/FilterClient.hpp"
#include "tests/filter/core/CoreTestApps.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Blocks until the callback delivers a value or 20 seconds pass. The promise is shared with the
// callback, so an answer that arrives after the timeout still has somewhere to go. A nullopt can
// mean either a timeout or an empty answer, and a second call of the callback would throw, as a
// promise takes one value.
template <class T>
std::optional<T> await(const std::function<void(std::function<void(std::optional<T>)>)>& start) {
    auto promise = std::make_shared<std::promise<std::optional<T>>>();
    auto future = promise->get_future();
    start([promise](std::optional<T> value) { promise->set_value(std::move(value)); });
    if (future.wait_for(20s) != std::future_status::ready) return std::nullopt;
    return future.get();
}

// The server over a real core on the system dispatcher, as the extension runs them.
class FirewallCoreOverTheChannel : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmora-corexpc-XXXXXX";
        // mkdtemp writes the final name into the array, so dir_ is copied from it only afterwards.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::create_directory(dir_ + "/data", dir_);
        std::filesystem::permissions(dir_ + "/data", std::filesystem::perms::owner_all);

        XPCServerConfig config;
        config.socketPath = dir_ + "/run/channel";
        config.peerCheck = [](int, std::uint32_t, int) { return true; };
        config.utilityQueue = &systemDispatcher().global();
        server_ = std::make_unique<ExtensionXPCServer>(config);
        std::string error;
        // The callback builds the core with a reference to the server and returns a reference into
        // adapter_, so both objects must stay in place while the server runs.
        ASSERT_TRUE(server_->start(
            [this]() -> XPCServerCore& {
                adapter_ = std::make_unique<FirewallCoreXPC>(FirewallCore::create(
                    apps_.environment(systemDispatcher(), dir_ + "/data", *server_)));
                return *adapter_;
            },
            &error))
            << error;
        ChannelConnectError connectError;
        client_ = FilterClient::connect(
            config.socketPath, [](int, std::uint32_t, int) { return true; }, {}, &connectError);
        ASSERT_TRUE(client_);
    }
    // The order matters: the client goes first, then the server that holds a reference to the
    // adapter, then the adapter. Left to the destructors, adapter_ would go before server_,
    // because it is declared later.
    void TearDown() override {
        client_.reset();
        server_.reset();
        adapter_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::optional<std::string> perform(const std::string& body) {
        return await<std::string>([&](auto done) { client_->perform(body, done); });
    }

    std::string dir_;
    testing::TestApps apps_;
    std::unique_ptr<ExtensionXPCServer> server_;
    std::unique_ptr<FirewallCoreXPC> adapter_;
    std::unique_ptr<FilterClient> client_;
};

TEST_F(FirewallCoreOverTheChannel, ServesTheAppsRequests) {
    EXPECT_EQ(await<std::string>([&](auto done) { client_->registerApp(done); }), "1.0");

    auto snapshot = await<std::string>([&](auto done) { client_->fetchSnapshot(done); });
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(json::tryDecode<FilterSnapshot>(*snapshot)) << *snapshot;

    // The settings go back just as they were read, which gives a valid command without naming any
    // field.
    auto settings = json::decode<FilterSnapshot>(*snapshot).policy.settings;
    auto applied = perform(json::encode(FilterCommand{FilterCommand::SetSettings{settings}}));
    ASSERT_TRUE(applied);
    const auto result = json::decode<CommandResult>(*applied);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.policy) << "a command answers with the whole policy";

    // Well-formed JSON with an unknown command must still be answered; a nullopt here would mean
    // that no reply came.
    auto refused = perform(R"({"noSuchCommand":{}})");
    ASSERT_TRUE(refused);
    EXPECT_EQ(json::decode<CommandResult>(*refused).message, kUndecodableCommandMessage);

    HistoryQuery query;
    auto history =
        await<std::string>([&](auto done) { client_->query(json::encode(query), done); });
    ASSERT_TRUE(history);
    EXPECT_TRUE(json::tryDecode<HistoryResult>(*history)) << *history;

    // A refused list answers 0 entries, which await keeps apart from a missing answer.
    EXPECT_EQ(await<std::int64_t>([&](auto done) {
                  client_->installBlocklist("no_such_list", 1, "a.example\n", done);
              }),
              0);
    EXPECT_EQ(server_->connectedCount(), 1u);
}

}  // namespace
}  // namespace velmora
