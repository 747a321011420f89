// A command's reply says its change is kept: whatever a kill -9 cuts short, every change the
// extension acknowledged is there when it starts again.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <set>
#include <thread>

#include "ControlClient.hpp"
#include "FilterProcess.hpp"
#include "model/Json.hpp"
#include "platform/channel/ControlProtocol.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora::testing {
namespace {

std::string upsertFrame(std::uint64_t id) {
    FirewallRule rule;
    rule.action = RuleAction::block;
    rule.port = PortMatch::single(static_cast<std::int64_t>(1 + id % 60000));
    rule.note = "burst " + std::to_string(id);
    return encodeFrame(ChannelMessage::call(std::string(kSelectorPerform), id, {},
                                            json::encode(FilterCommand{FilterCommand::UpsertRule{rule}})));
}

TEST(FilterDurability, EveryAcknowledgedChangeSurvivesAKillDuringABurst) {
    TempDirectory base;
    ASSERT_FALSE(base.path().empty());
    FilterProcessOptions options;
    options.baseDirectory = base.path();
    // Each reply carries the whole policy: with at most kWindow commands in flight, the
    // replies that one write releases together always fit the connection's send queue.
    constexpr std::uint64_t kCommands = 400;
    constexpr std::size_t kAcknowledged = 200;
    constexpr std::uint64_t kWindow = 32;
    std::set<std::string> acknowledged;
    {
        FilterProcess filter(options);
        std::string why;
        ASSERT_TRUE(filter.start(&why)) << why;
        auto raw = RawConnection::connect(filter.socketPath());
        ASSERT_NE(raw, nullptr);
        // One connection sends the whole burst without waiting; the replies are read as they
        // come, and the process is killed part of the way through.
        std::atomic<bool> stop = false;
        std::atomic<std::uint64_t> replies = 0;
        std::thread sender([&] {
            for (std::uint64_t id = 1; id <= kCommands && !stop; ++id) {
                while (id > replies + kWindow && !stop) std::this_thread::sleep_for(1ms);
                if (!raw->send(upsertFrame(id))) return;
            }
        });
        while (acknowledged.size() < kAcknowledged) {
            auto reply = raw->receive(20s);
            if (!reply) break;
            EXPECT_NE(reply->body.find("\"ok\":true"), std::string::npos) << reply->body.substr(0, 200);
            acknowledged.insert("burst " + std::to_string(reply->id.value_or(0)));
            ++replies;
        }
        EXPECT_EQ(::kill(filter.pid(), SIGKILL), 0);
        (void)filter.wait();
        stop = true;
        raw->shutdownWriting();
        sender.join();
    }
    ASSERT_EQ(acknowledged.size(), kAcknowledged);

    FilterProcess again(options);
    std::string why;
    ASSERT_TRUE(again.start(&why)) << why;
    auto app = ControlClient::connect(again.socketPath(), &why);
    ASSERT_NE(app, nullptr) << why;
    auto snapshot = json::tryDecode<FilterSnapshot>(app->snapshot().value_or(""));
    ASSERT_TRUE(snapshot);
    std::set<std::string> kept;
    for (const auto& rule : snapshot->policy.rules) kept.insert(rule.note);
    std::size_t lost = 0;
    for (const auto& note : acknowledged) lost += kept.count(note) == 0;
    EXPECT_EQ(lost, 0u) << "acknowledged changes lost by the kill";
    app.reset();
    EXPECT_EQ(again.stop(), 0);
}

}  // namespace
}  // namespace velmora::testing
