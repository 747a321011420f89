// Bad input on the control socket never crashes or stalls the running VelmoraFilter: each bad
// connection is closed on its own, and the process goes on answering everyone else.

#include <random>
#include <vector>

#include "ProcessTestSupport.hpp"
#include "model/Json.hpp"
#include "platform/channel/ControlProtocol.hpp"

namespace velmora::testing {
namespace {

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

using FilterReliability = RunningFilter;

TEST_F(FilterReliability, EachViolationClosesOnlyItsConnection) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"length past 64 MiB",
         be32(64u * 1024u * 1024u + 1) + be32(20) + "{\"call\":\"register:\"}"},
        {"length below the header length field", be32(3) + "abc"},
        {"header longer than the frame", be32(10) + be32(7) + "{}}}}}"},
        {"header not JSON", rawFrame("call register:")},
        {"header a JSON array", rawFrame(R"(["register:",1])")},
        {"header not UTF-8", rawFrame("{\"call\":\"register:\xff\",\"id\":1}")},
        {"unknown method", rawFrame(R"({"call":"deleteEverything:","id":1})")},
        {"method of the app's protocol", rawFrame(R"({"call":"showPrompt:"})")},
        {"a reply sent to the extension", rawFrame(R"({"reply":1,"value":"1.0"})")},
        {"args of the wrong kind", rawFrame(R"({"call":"installBlocklist:version:text:reply:",)"
                                            R"("id":1,"args":[7,"ads_trackers"]})")},
        {"random bytes", randomBytes(1 << 20, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto raw = RawConnection::connect(filter_->socketPath());
        ASSERT_NE(raw, nullptr);
        raw->send(c.bytes);
        EXPECT_TRUE(raw->closedWithoutReply());
    }
    EXPECT_EQ(app_->registerApp(), "1.0");
    expectStillServing();
}

TEST_F(FilterReliability, TruncatedFramesHoldUpNobody) {
    const std::string frame = encodeFrame(ChannelMessage::call(std::string(kSelectorRegister), 5));
    // Cut after the length, inside the header, and with the peer gone halfway.
    auto waiting = RawConnection::connect(filter_->socketPath());
    ASSERT_NE(waiting, nullptr);
    ASSERT_TRUE(waiting->send(frame.substr(0, 6)));
    {
        auto gone = RawConnection::connect(filter_->socketPath());
        ASSERT_NE(gone, nullptr);
        ASSERT_TRUE(gone->send(frame.substr(0, frame.size() - 1)));
    }
    auto halfClosed = RawConnection::connect(filter_->socketPath());
    ASSERT_NE(halfClosed, nullptr);
    ASSERT_TRUE(halfClosed->send(frame.substr(0, 3)));
    halfClosed->shutdownWriting();

    EXPECT_EQ(app_->registerApp(), "1.0");
    EXPECT_TRUE(halfClosed->closedWithoutReply());

    // The frame that waited is answered once its last bytes come.
    ASSERT_TRUE(waiting->send(frame.substr(6)));
    auto reply = waiting->receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 5u);
    EXPECT_EQ(reply->value, "1.0");
}

TEST_F(FilterReliability, AClientThatStopsReadingStallsNobody) {
    auto slow = RawConnection::connect(filter_->socketPath());
    ASSERT_NE(slow, nullptr);
    // Snapshot calls whose replies it never reads, until the socket takes no more requests.
    std::string calls;
    for (std::uint64_t id = 1; id <= 50000; ++id)
        calls += encodeFrame(ChannelMessage::call(std::string(kSelectorFetchSnapshot), id));
    const std::size_t sent = slow->sendSome(calls);
    ASSERT_GT(sent, 0u);

    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(app_->registerApp(), "1.0");
        EXPECT_TRUE(json::tryDecode<FilterSnapshot>(app_->snapshot().value_or("")));
    }
    // The extension either still holds the slow client's replies or has dropped it; reading
    // now gives replies in order, and never more than were asked for.
    std::uint64_t expected = 1;
    while (auto reply = slow->receive(2s)) {
        EXPECT_EQ(reply->id, expected);
        ++expected;
        if (expected > 50000) break;
    }
    EXPECT_GT(expected, 1u);
    expectStillServing();
}

TEST_F(FilterReliability, AHundredClientsAtOnceAreAllAnswered) {
    constexpr int kClients = 100;
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(RawConnection::connect(filter_->socketPath()));
        ASSERT_NE(clients.back(), nullptr) << "connection " << i;
    }
    for (int i = 0; i < kClients; ++i) {
        ASSERT_TRUE(clients[i]->sendMessage(ChannelMessage::call(
            std::string(kSelectorRegister), static_cast<std::uint64_t>(i + 1))));
        ASSERT_TRUE(clients[i]->sendMessage(ChannelMessage::call(
            std::string(kSelectorQuery), static_cast<std::uint64_t>(i + 1001), {}, "bad")));
    }
    int answered = 0;
    for (int i = 0; i < kClients; ++i) {
        auto version = clients[i]->receive(20s);
        auto history = clients[i]->receive(20s);
        ASSERT_TRUE(version && history) << "client " << i;
        // The two replies may come in either order.
        if (version->value != "1.0") std::swap(version, history);
        EXPECT_EQ(version->value, "1.0");
        EXPECT_EQ(history->id, static_cast<std::uint64_t>(i + 1001));
        ++answered;
    }
    EXPECT_EQ(answered, kClients);
    clients.clear();
    expectStillServing();
}

}  // namespace
}  // namespace velmora::testing
