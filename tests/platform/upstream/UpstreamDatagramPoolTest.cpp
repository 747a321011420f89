// The shared upstream UDP sockets against small servers on loopback, and their table of ids.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/upstream/UpstreamDatagramPool.hpp"
#include "tests/platform/upstream/LoopbackSocket.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Gives 13 bytes: a 12-byte DNS header with the id high byte first and a question count of one,
// then a single mark byte in place of a real question. header(0x1234, 0x11) starts 12 34 01 and
// ends in 11. The mark travels with the datagram, so a test can tell which sender or thread an
// answer came from.
Bytes header(std::uint16_t id, std::uint8_t mark = 0) {
    return {std::uint8_t(id >> 8), std::uint8_t(id & 0xFF), 0x01, 0, 0, 1, 0, 0, 0, 0, 0, 0, mark};
}
// Reads the id back high byte first, the reverse of header(). The at() calls throw on a message
// shorter than two bytes instead of reading past its end.
std::uint16_t idOf(const Bytes& m) {
    return static_cast<std::uint16_t>((m.at(0) << 8) | m.at(1));
}

/// A UDP socket on an ephemeral loopback port that gives up waiting after 5 seconds.
struct LoopbackUDP : LoopbackSocket {
    LoopbackUDP() : LoopbackSocket(SOCK_DGRAM) {
        // Without this limit a datagram that never comes would block recvfrom for good, and the
        // test would hang instead of failing.
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    /// The next datagram and its sender; empty after the time-out.
    std::pair<Bytes, sockaddr_in> receive() const {
        // No UDP payload is longer than this, so a datagram is not cut short.
        Bytes buffer(65535);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &length);
        // recvfrom gives -1 on the time-out, which must not turn into a huge unsigned size. A
        // datagram of zero bytes ends up looking the same as a time-out.
        buffer.resize(n > 0 ? std::size_t(n) : 0);
        return {buffer, from};
    }
    void sendTo(const Bytes& datagram, const sockaddr_in& to) const {
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    }
};

TEST(UpstreamQueryTable, IdsAreNeverSharedWhileOutstandingAndTheLimitHolds) {
    UpstreamQueryTable table(1000);
    auto server = *UpstreamServer::parse("192.0.2.53", 53);
    std::set<std::uint16_t> ids;
    std::vector<std::uint64_t> tickets;
    for (int i = 0; i < 1000; ++i) {
        Bytes query = header(7);  // every client chose the same id
        tickets.push_back(table.add(server, query, [](auto) {}));
        // A ticket of 0 is the table's refusal, so real tickets must differ from it.
        ASSERT_NE(tickets.back(), 0u);
        // add() has written the id it chose into the query's own bytes, so the id is read after
        // the call, not before.
        ids.insert(idOf(query));
    }
    // A set drops duplicates: 1000 entries after 1000 adds means that no id was given out twice.
    EXPECT_EQ(ids.size(), 1000u);
    Bytes beyond = header(7);
    EXPECT_EQ(table.add(server, beyond, [](auto) {}), 0u);
    EXPECT_EQ(idOf(beyond), 7);  // untouched
    // The first removal frees one of the 1000 places. The second finds the ticket gone and must
    // not free another.
    EXPECT_TRUE(table.remove(tickets[0]));
    EXPECT_FALSE(table.remove(tickets[0]));
    // The same query that was refused above gets in now that a place is free.
    EXPECT_NE(table.add(server, beyond, [](auto) {}), 0u);
    Bytes tooShort = {1};
    EXPECT_EQ(table.add(server, tooShort, [](auto) {}), 0u);
}

TEST(UpstreamDatagramPool, OnlyTheServersOwnAnswerReachesTheQuery) {
    LoopbackUDP server, stranger;
    auto pool = makeLinuxUpstreamDatagramPool(0, 2);
    std::promise<std::optional<Bytes>> answered;
    std::atomic<int> replies{0};
    std::uint64_t ticket = pool->send("127.0.0.1", server.port, header(0x1234), [&](auto answer) {
        // Setting a promise twice throws, so a second answer is merely counted and shows up in the
        // check of replies at the end.
        if (replies++ == 0) answered.set_value(answer);
    });
    ASSERT_NE(ticket, 0u);
    // The sender's address is that of the pool's own socket. The test needs it, as the datagrams
    // below have to be aimed there.
    auto [sent, pooled] = server.receive();
    ASSERT_EQ(sent.size(), 13u);
    // From the right address but another port, and from the server with another id: dropped.
    Bytes spoof = header(idOf(sent), 0xEE);
    // The top bit of the third byte marks a DNS message as a response.
    spoof[2] |= 0x80;
    stranger.sendTo(spoof, pooled);
    Bytes wrongId = header(static_cast<std::uint16_t>(idOf(sent) ^ 1), 0xDD);
    server.sendTo(wrongId, pooled);
    Bytes real = header(idOf(sent), 0x11);
    real[2] |= 0x80;
    server.sendTo(real, pooled);
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    // The client gets its own id 0x1234 back, whatever id the query had on the wire. The mark 0x11
    // shows that the answer is the real one, not the one marked 0xEE or 0xDD.
    Bytes expected = header(0x1234, 0x11);
    expected[2] |= 0x80;
    EXPECT_EQ(future.get(), expected);
    server.sendTo(real, pooled);  // answered already: nothing more
    // There is no event to wait for when nothing should happen, so a second callback gets a short
    // time to turn up.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(replies.load(), 1);
}

TEST(UpstreamDatagramPool, ManyQueriesFromSeveralThreadsEachGetTheirAnswer) {
    LoopbackUDP server;
    std::atomic<bool> serving{true};
    std::thread echo([&] {
        while (serving) {
            auto [query, from] = server.receive();
            // Nothing came within the time-out: go round again and look at the flag.
            if (query.empty()) continue;
            query[2] |= 0x80;
            server.sendTo(query, from);
        }
    });
    auto pool = makeLinuxUpstreamDatagramPool(0, 4);
    constexpr int kThreads = 4, kEach = 400;
    std::mutex mutex;
    std::condition_variable done;
    int answered = 0, wrong = 0, failed = 0, asked = 0;
    std::vector<std::thread> askers;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run.
        askers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                {
                    // A few dozen at once: many more would overflow the echo server's socket.
                    std::unique_lock lock(mutex);
                    // An asker that waits 10 seconds in vain stops asking. The total then stays
                    // short and the test fails instead of hanging.
                    if (!done.wait_for(lock, 10s, [&] { return asked - answered < 48; })) return;
                    ++asked;
                }
                // Ids do not repeat across threads, and each one tells its thread: thread 2 with i
                // = 5 asks with id 805, and 805 / 400 is 2 again, the mark sent along.
                auto id = static_cast<std::uint16_t>(t * kEach + i);
                // The lock is released before this call. The callback takes the same mutex, and a
                // send that fails can run it on this very thread.
                pool->send("127.0.0.1", server.port, header(id, std::uint8_t(t)),
                           [&, id](std::optional<Bytes> answer) {
                               std::lock_guard lock(mutex);
                               if (!answer) {
                                   ++failed;
                               } else if (idOf(*answer) != id || answer->back() != id / kEach) {
                                   ++wrong;
                               }
                               // Failed and wrong answers count too, so that they free a place
                               // among the 48 and the final wait can end.
                               ++answered;
                               done.notify_all();
                           });
            }
        });
    }
    for (auto& asker : askers) asker.join();
    {
        std::unique_lock lock(mutex);
        done.wait_for(lock, 20s, [&] { return answered == kThreads * kEach; });
        EXPECT_EQ(answered, kThreads * kEach);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(failed, 0);
    }
    // Cleared before the wake-up datagram, so that the echo thread sees it on its next turn.
    serving = false;
    // The echo thread may be sitting in receive() for up to 5 seconds. A datagram from the server
    // socket to its own port wakes it at once.
    server.sendTo(header(0), [&] {
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        self.sin_port = htons(server.port);
        return self;
    }());
    echo.join();
}

TEST(UpstreamDatagramPool, AQueryThatCannotGoOutFailsAtOnce) {
    auto pool = makeLinuxUpstreamDatagramPool(0, 1);
    // The outer optional tells whether the callback ran, the inner one whether it was given an
    // answer.
    std::optional<std::optional<Bytes>> seen;
    EXPECT_EQ(pool->send("dns.example", 53, header(1), [&](auto answer) { seen = answer; }), 0u);
    // Nothing waits between the send and this check, so the callback must have run before send()
    // returned.
    ASSERT_TRUE(seen);
    EXPECT_FALSE(*seen);
}

}  // namespace
}  // namespace velmora
