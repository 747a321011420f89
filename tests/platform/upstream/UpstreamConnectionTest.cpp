// The upstream connections against small servers on loopback.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/upstream/UpstreamConnection.hpp"
#include "tests/platform/upstream/LoopbackSocket.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Runs each job at once on the thread that hands it over, so a callback has finished by the time
// that hand-over returns. The last two tests depend on this: they check what the callbacks
// recorded straight after start() or cancel(), with no wait.
Executor inlineExecutor() {
    return [](std::function<void()> job) { job(); };
}

struct Outcome {
    std::promise<UpstreamState> ready;
    std::promise<std::optional<Bytes>> received;
};

TEST(UpstreamConnection, UdpSendsOneDatagramAndReceivesTheReply) {
    // Bound before the thread starts, so a datagram sent before recvfrom() runs waits in the
    // socket's queue.
    LoopbackSocket server(SOCK_DGRAM);
    std::thread echo([&] {
        std::uint8_t buffer[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = ::recvfrom(server.fd, buffer, sizeof buffer, 0,
                               reinterpret_cast<sockaddr*>(&from), &length);
        // Inverting the bits makes the answer differ from the request: 1, 2, 3 come back as 0xFE,
        // 0xFD, 0xFC, so an echo of the sent bytes can't pass.
        for (ssize_t i = 0; i < n; ++i) buffer[i] ^= 0xFF;
        ::sendto(server.fd, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from),
                 length);
    });
    auto connection = makeLinuxUpstreamConnector(0)->connect(
        "127.0.0.1", server.port, UpstreamTransport::udp, inlineExecutor());
    std::promise<std::optional<Bytes>> reply;
    connection->start([&](UpstreamState state) {
        // Other states are ignored here, so a failed connection shows up as the five second wait
        // below running out. The cancel() at the end must not trigger a second send either.
        if (state != UpstreamState::ready) return;
        connection->send({1, 2, 3}, [&](std::optional<std::string> error) {
            ASSERT_FALSE(error);
            // For UDP the size is an upper limit: the three byte reply completes this receive,
            // unlike the exact lengths of the TCP test.
            connection->receive(
                65535, [&](std::optional<Bytes> content, auto) { reply.set_value(content); });
        });
    });
    auto future = reply.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(future.get(), (Bytes{0xFE, 0xFD, 0xFC}));
    connection->cancel();
    echo.join();
}

TEST(UpstreamConnection, TcpReadsExactLengthsAndReportsAnEarlyClose) {
    LoopbackSocket server(SOCK_STREAM);
    std::thread peer([&] {
        int client = ::accept(server.fd, nullptr, nullptr);
        std::uint8_t buffer[16];
        // MSG_WAITALL keeps recv() waiting for all four bytes, even if TCP delivers them in
        // pieces.
        ssize_t n = ::recv(client, buffer, 4, MSG_WAITALL);
        ASSERT_EQ(n, 4);
        // The reply arrives in two pieces, then the server closes before the last bytes.
        ::send(client, "\x00\x05", 2, 0);
        // The pause lets the two byte length be read by itself before any of the body arrives.
        std::this_thread::sleep_for(20ms);
        ::send(client, "abc", 3, 0);
        ::close(client);
    });
    // An IPv4-mapped IPv6 address must reach the server, which listens on plain IPv4.
    auto connection = makeLinuxUpstreamConnector(0)->connect(
        "::ffff:127.0.0.1", server.port, UpstreamTransport::tcp, inlineExecutor());
    std::promise<std::pair<std::optional<Bytes>, std::optional<std::string>>> first, second;
    connection->start([&](UpstreamState state) {
        if (state != UpstreamState::ready) return;
        connection->send({0, 2, 'h', 'i'}, [&](auto) {
            connection->receive(2, [&](std::optional<Bytes> length, std::optional<std::string> e) {
                first.set_value({length, e});
                // Asked for from within the first callback, so the reads can't overlap. Five bytes
                // are wanted but only "abc" comes before the close: the result is an error and no
                // body, not the three bytes.
                connection->receive(5,
                                    [&](std::optional<Bytes> body, std::optional<std::string> e2) {
                                        second.set_value({body, e2});
                                    });
            });
        });
    });
    auto a = first.get_future();
    auto b = second.get_future();
    ASSERT_EQ(a.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(a.get().first, (Bytes{0, 5}));
    ASSERT_EQ(b.wait_for(5s), std::future_status::ready);
    // A future gives up its value only once, so both halves are taken from a single get().
    auto [body, error] = b.get();
    EXPECT_FALSE(body);
    EXPECT_TRUE(error);
    connection->cancel();
    peer.join();
}

TEST(UpstreamConnection, RefusedTcpConnectionFails) {
    std::uint16_t port;
    { port = LoopbackSocket(SOCK_STREAM).port; }  // bound once, now closed: nobody listens
    auto connection = makeLinuxUpstreamConnector(0)->connect(
        "127.0.0.1", port, UpstreamTransport::tcp, inlineExecutor());
    std::promise<UpstreamState> state;
    // A promise accepts one value, so a second state report would throw here.
    connection->start([&](UpstreamState s) { state.set_value(s); });
    auto future = state.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(future.get(), UpstreamState::failed);
}

TEST(UpstreamConnection, HostThatIsNotAnAddressFailsWithoutTraffic) {
    auto connection = makeLinuxUpstreamConnector(0)->connect(
        "dns.example", 53, UpstreamTransport::udp, inlineExecutor());
    // Starts empty, so a start() that reports nothing fails the comparison too.
    std::optional<UpstreamState> seen;
    connection->start([&](UpstreamState s) { seen = s; });
    EXPECT_EQ(seen, UpstreamState::failed);
}

TEST(UpstreamConnection, CancelDropsPendingReceiveAndReportsCancelled) {
    LoopbackSocket server(SOCK_DGRAM);  // never answers
    auto connection = makeLinuxUpstreamConnector(0)->connect(
        "127.0.0.1", server.port, UpstreamTransport::udp, inlineExecutor());
    std::vector<UpstreamState> states;
    bool receiveCalled = false;
    connection->start([&](UpstreamState s) { states.push_back(s); });
    // Nothing is ever sent to this socket, so the receive is still pending when cancel() comes.
    connection->receive(512, [&](auto, auto) { receiveCalled = true; });
    connection->cancel();
    // The repeated cancel() must add no state: the list below allows one ready and one cancelled,
    // in that order.
    connection->cancel();
    EXPECT_EQ(states, (std::vector{UpstreamState::ready, UpstreamState::cancelled}));
    EXPECT_FALSE(receiveCalled);
}

}  // namespace
}  // namespace velmora
