// The DNS proxy's sessions over in-memory flows, scripted upstream servers and the manual clock.

#include <set>

#include <gtest/gtest.h>

#include "filter/extension/DNSProxyProvider.hpp"
#include "platform/flows/inmemory/InMemoryDNSProxy.hpp"
#include "platform/base/ManualDispatcher.hpp"
#include "tests/support/FakeUpstream.hpp"

namespace velmora {
namespace {

using testing::FakeUpstreamConnection;
using testing::FakeUpstreamConnector;

/// A standard query with one question and the RD bit set.
Bytes makeQuery(std::uint16_t id, const std::string& name, std::uint16_t qtype = 1) {
    // The 12-byte header: the id with its high byte first, flags 0x0100 for RD, a question count
    // of 1 and three counts of zero.
    Bytes q = {std::uint8_t(id >> 8), std::uint8_t(id & 0xFF), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    std::size_t start = 0;
    // Writes each label after its length, so "ads.example" becomes 3, "ads", 7, "example". The
    // name must be neither empty nor end in a dot, as either would add an empty label before the
    // closing zero.
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string::npos) dot = name.size();
        q.push_back(std::uint8_t(dot - start));
        q.insert(q.end(), name.begin() + std::ptrdiff_t(start), name.begin() + std::ptrdiff_t(dot));
        start = dot + 1;
    }
    q.push_back(0);
    // The type, high byte first, then class 1, which is IN.
    q.insert(q.end(), {std::uint8_t(qtype >> 8), std::uint8_t(qtype & 0xFF), 0, 1});
    return q;
}

// Puts the two-byte length, high byte first, in front of a message, as DNS over TCP requires. A
// query for "ads.example" has 12 + 13 + 4 = 29 bytes and so starts with 0 and 29. The message must
// be shorter than 65536 bytes.
Bytes framed(const Bytes& message) {
    Bytes out = {std::uint8_t(message.size() >> 8), std::uint8_t(message.size() & 0xFF)};
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

// The code is the low four bits of the fourth byte. A reply too short to have one gives 0xFF,
// which no real code of 0 to 15 equals, so an expectation fails instead of reading past the end.
std::uint8_t rcode(const Bytes& reply) {
    return reply.size() > 3 ? reply[3] & 0x0F : 0xFF;
}

// Stands in for the core that gives the verdicts: it blocks the listed names and records what the
// proxy asks and reports, for the tests to look at.
class FakeCore final : public DNSProxyCore {
  public:
    std::set<std::string> blockedNames;
    std::vector<std::pair<std::optional<std::string>, std::string>> asked;  // name, upstream
    std::vector<std::pair<std::string, Bytes>> learned;
    // Empty until the proxy first reports, which keeps "not reported" apart from "stopped".
    std::optional<bool> running;

    // Records the call before deciding, so blocked queries appear in `asked` too. A query without
    // a readable question is recorded without a name and is let through.
    bool dnsVerdictBlocks(const std::optional<DNSQuestion>& question, const std::optional<Bytes>&,
                          const std::string& upstream) override {
        asked.push_back({question ? std::optional(question->name) : std::nullopt, upstream});
        return question && blockedNames.count(question->name);
    }
    void learnAnswers(const std::string& name, const Bytes& response) override {
        learned.push_back({name, response});
    }
    void setDNSProxyRunning(bool value) override { running = value; }
};

// Sets up one started proxy between in-memory client flows and a scripted upstream. Queued work
// and time-outs run when a test drives the dispatcher, so a test sends, runs the dispatcher and
// only then looks at the result.
class DNSProxyTest : public ::testing::Test {
  protected:
    ManualDispatcher dispatcher;
    FakeCore core;
    std::shared_ptr<FakeUpstreamConnector> upstream = std::make_shared<FakeUpstreamConnector>();
    ScopedLogCapture log;
    // Declared after the dispatcher, core and connector it is built from. Members are destroyed in
    // reverse order, so the proxy goes before them.
    DNSProxyProvider proxy{core, upstream,
                           dispatcher.concurrentQueue("net.velmoravpn.firewall.dns.upstream"),
                           extensionLogger()};
    InMemoryDNSProxyHost host;
    const HostEndpoint server{"192.0.2.53", "53"};

    // A failed start is fatal here, and the test body is then not run.
    void SetUp() override { ASSERT_FALSE(host.startProvider(proxy)); }
    // A session lives as long as its client flow: end every flow so that none outlives the test.
    void TearDown() override {
        // Ten seconds exceed both time-outs, 5 for UDP and 8 for TCP.
        dispatcher.advance(10.0);  // every forwarded query reaches its outcome
        for (auto& flow : udpFlows) flow->endInput();
        for (auto& flow : tcpFlows) flow->endInput();
    }

    // The flow is also kept in the fixture's list, so TearDown can end it even if the test does
    // not hold on to the result.
    std::shared_ptr<InMemoryUDPFlow> openUDP(std::optional<Bytes> token = {}) {
        udpFlows.push_back(host.openUDPFlow(std::move(token)));
        return udpFlows.back();
    }
    // A TCP flow has one server for its whole life, given on opening, whereas UDP names the server
    // with each datagram.
    std::shared_ptr<InMemoryTCPFlow> openTCP(HostEndpoint remote) {
        tcpFlows.push_back(host.openTCPFlow(std::nullopt, std::move(remote)));
        return tcpFlows.back();
    }
    std::vector<std::shared_ptr<InMemoryUDPFlow>> udpFlows;
    std::vector<std::shared_ptr<InMemoryTCPFlow>> tcpFlows;

    // Runs the queued work first, since a connection is opened only then. The list also holds
    // finished connections, so a test that loops over cases must clear it each time. With none it
    // returns null, which callers check before use.
    std::shared_ptr<FakeUpstreamConnection> onlyConnection() {
        dispatcher.runUntilIdle();
        EXPECT_EQ(upstream->connections.size(), 1u);
        return upstream->connections.empty() ? nullptr : upstream->connections.front();
    }
};

TEST_F(DNSProxyTest, StartAndStopSetTheRunningFlagAndLog) {
    EXPECT_EQ(core.running, true);
    EXPECT_TRUE(log.sink().contains(LogLevel::info, "DNS proxy started"));
    // The number is passed through to the log line, where 3 appears as the reason.
    host.stop(3);
    EXPECT_EQ(core.running, false);
    EXPECT_TRUE(log.sink().contains(LogLevel::info, "DNS proxy stopping, reason 3"));
}

TEST_F(DNSProxyTest, BlockedNameOverUdpIsAnsweredWithoutUpstreamTraffic) {
    core.blockedNames = {"ads.example"};
    // The token makes no difference to the verdict, as FakeCore ignores that argument.
    auto flow = openUDP(Bytes{1, 2, 3});
    Bytes query = makeQuery(0x1234, "ads.example");
    flow->sendDatagram(query, server);
    dispatcher.runUntilIdle();
    ASSERT_EQ(flow->replies().size(), 1u);
    auto question = DNSQuestion::parse(query);
    // The expected bytes come from blockedResponse itself, so this shows that the proxy sends its
    // result unchanged, not what the result should contain.
    EXPECT_EQ(flow->replies()[0].data, blockedResponse(query, *question));
    // The reply must bear the address the client sent to, or the client could not relate it to its
    // query.
    EXPECT_EQ(flow->replies()[0].endpoint, server);
    EXPECT_TRUE(upstream->connections.empty());
    // The verdict is asked with the server's host alone, without the port.
    EXPECT_EQ(core.asked.at(0).second, "192.0.2.53");
}

TEST_F(DNSProxyTest, AllowedQueryIsForwardedAndTheReplyRelayedByteForByte) {
    auto flow = openUDP();
    // Type 28 is AAAA, and the server is an IPv6 address on a port other than 53, so neither type,
    // address family nor port may be assumed on the way.
    Bytes query = makeQuery(7, "www.example.org", 28);
    flow->sendDatagram(query, {"2001:db8::1", "5353"});
    auto connection = onlyConnection();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->host, "2001:db8::1");
    EXPECT_EQ(connection->port, 5353);
    EXPECT_EQ(connection->sent, query);
    Bytes reply = query;
    // The top bit of the third byte marks the message as a response.
    reply[2] |= 0x80;
    connection->respond(reply);
    dispatcher.runUntilIdle();
    ASSERT_EQ(flow->replies().size(), 1u);
    EXPECT_EQ(flow->replies()[0].data, reply);
    ASSERT_EQ(core.learned.size(), 1u);
    EXPECT_EQ(core.learned[0].first, "www.example.org");
    // One query has one reply, so the connection is closed at once and its socket is free again.
    EXPECT_TRUE(connection->cancelled);
}

TEST_F(DNSProxyTest, SilentServerGetsServfailAtTheTimeoutAndALateReplyIsDropped) {
    struct Case {
        bool tcp;
        double timeout;
    };
    for (Case c : {Case{false, 5.0}, Case{true, 8.0}}) {
        SCOPED_TRACE(c.tcp ? "tcp" : "udp");
        // Connections of the previous case would otherwise count in onlyConnection.
        upstream->connections.clear();
        Bytes query = makeQuery(0xBEEF, "slow.example");
        std::function<std::vector<Bytes>()> replies;
        std::shared_ptr<InMemoryUDPFlow> udp;
        std::shared_ptr<InMemoryTCPFlow> tcp;
        if (c.tcp) {
            tcp = openTCP(server);
            tcp->sendBytes(framed(query));
        } else {
            udp = openUDP();
            udp->sendDatagram(query, server);
        }
        // Gives both transports one form: UDP replies are separate datagrams, while TCP yields a
        // stream from which the two length bytes are removed. Fewer than two bytes count as no
        // reply yet.
        auto received = [&]() -> std::vector<Bytes> {
            if (udp) {
                std::vector<Bytes> out;
                for (auto& d : udp->replies()) out.push_back(d.data);
                return out;
            }
            Bytes all = tcp->received();
            if (all.size() < 2) return {};
            return {Bytes(all.begin() + 2, all.end())};
        };
        auto connection = onlyConnection();
        // Stops a tenth of a second early to show that nothing is sent before the time-out; the
        // next step reaches it exactly.
        dispatcher.advance(c.timeout - 0.1);
        EXPECT_TRUE(received().empty());
        dispatcher.advance(0.1);
        auto got = received();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(rcode(got[0]), 2);  // SERVFAIL
        EXPECT_EQ(got[0][0], 0xBE);
        EXPECT_EQ(got[0][1], 0xEF);
        EXPECT_EQ(got[0][2] & 0x01, 0x01);  // RD kept
        // The server answers after the client has had its SERVFAIL. Passing this on would give the
        // client two replies to one query.
        connection->respond(query);
        dispatcher.runUntilIdle();
        EXPECT_EQ(received().size(), 1u);
    }
}

TEST_F(DNSProxyTest, AnsweredOrFailedQueriesLeaveNoTimeOutWaiting) {
    struct Case {
        const char* name;
        bool tcp;
        bool fail;
    };
    for (Case c : {Case{"udp reply", false, false}, Case{"tcp reply", true, false},
                   Case{"udp failure", false, true}}) {
        SCOPED_TRACE(c.name);
        upstream->connections.clear();
        Bytes query = makeQuery(0x4242, "quick.example");
        if (c.tcp) {
            openTCP(server)->sendBytes(framed(query));
        } else {
            openUDP()->sendDatagram(query, server);
        }
        auto connection = onlyConnection();
        ASSERT_TRUE(connection);
        // Taken while the query is still waiting, so the number includes its time-out job.
        const std::size_t waiting = dispatcher.pendingJobs();  // the time-out among them
        if (c.fail) {
            connection->fail();
        } else {
            connection->respond(query);
        }
        dispatcher.runUntilIdle();
        // Exactly one job fewer: the time-out is withdrawn along with the outcome. If it stayed,
        // each quick query would leave a job behind for 5 or 8 seconds.
        EXPECT_EQ(dispatcher.pendingJobs(), waiting - 1);
    }
}

TEST_F(DNSProxyTest, QueriesToASilentServerHoldAtMostTheirPlacesAndTheRestFailAtOnce) {
    // Each forwarded query holds an upstream socket until its outcome: a client asking a silent
    // server again and again must not use up the process's descriptors.
    const std::size_t perSession = kSessionQueriesInFlight;
    auto flow = openTCP(server);
    Bytes many;
    // Six queries more than there are places, sent in a single piece, so the session has to cut
    // them apart and decide for each in turn.
    for (std::size_t i = 0; i < perSession + 6; ++i) {
        Bytes q = framed(makeQuery(static_cast<std::uint16_t>(i), "slow.example"));
        many.insert(many.end(), q.begin(), q.end());
    }
    flow->sendBytes(many);
    dispatcher.runUntilIdle();
    EXPECT_EQ(upstream->connections.size(), perSession);
    // The six refused queries do not count as in flight.
    EXPECT_EQ(proxy.queriesInFlight(), perSession);
    Bytes failedAtOnce = flow->received();  // 6 SERVFAILs, each with its length
    // A SERVFAIL is as long as its query, and all these queries are equally long: 30 bytes plus 2
    // for the length make 32, so six come to 192.
    const std::size_t each = framed(makeQuery(0, "slow.example")).size();
    ASSERT_EQ(failedAtOnce.size(), 6 * each);
    // Steps from reply to reply and skips the two length bytes, so that rcode sees the start of a
    // message.
    for (std::size_t at = 0; at < failedAtOnce.size(); at += each)
        EXPECT_EQ(rcode(Bytes(failedAtOnce.begin() + std::ptrdiff_t(at + 2),
                              failedAtOnce.begin() + std::ptrdiff_t(at + each))),
                  2);

    // Another client's sessions share the rest of the process's places.
    auto other = openUDP();
    other->sendDatagram(makeQuery(0x0404, "fine.example"), server);
    dispatcher.runUntilIdle();
    EXPECT_EQ(upstream->connections.size(), perSession + 1);

    // The time-outs give every place back.
    dispatcher.advance(8.0);
    // The eight seconds for TCP also cover the other client's UDP query, which ends after five.
    EXPECT_EQ(proxy.queriesInFlight(), 0u);
}

TEST_F(DNSProxyTest, TcpCutsQueriesByTheirLength) {
    auto flow = openTCP(server);
    Bytes first = makeQuery(1, "one.example"), second = makeQuery(2, "two.example");
    // Two queries in one segment: the second begins wherever the first one's length says it ends.
    Bytes both = framed(first);
    Bytes tail = framed(second);
    both.insert(both.end(), tail.begin(), tail.end());
    flow->sendBytes(both);
    dispatcher.runUntilIdle();
    ASSERT_EQ(upstream->connections.size(), 2u);
    // A query from a TCP client goes upstream with its length in front as well, unlike one from a
    // UDP client.
    EXPECT_EQ(upstream->connections[0]->sent, framed(first));
    EXPECT_EQ(upstream->connections[1]->sent, framed(second));
    // Replies go back in the order they arrive, each with its length.
    upstream->connections[1]->respond(second);
    // Answered in reverse, so that a proxy holding replies back to restore the order of the
    // queries would fail the check below.
    upstream->connections[0]->respond(first);
    dispatcher.runUntilIdle();
    Bytes expected = framed(second);
    Bytes next = framed(first);
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(flow->received(), expected);

    // A query split over two segments goes out once its last byte is there.
    Bytes third = framed(makeQuery(3, "three.example"));
    // Five bytes are the length and three bytes of the message: the session knows how much to
    // expect and has to keep what it has until the rest arrives.
    flow->sendBytes(Bytes(third.begin(), third.begin() + 5));
    dispatcher.runUntilIdle();
    EXPECT_EQ(upstream->connections.size(), 2u);
    flow->sendBytes(Bytes(third.begin() + 5, third.end()));
    dispatcher.runUntilIdle();
    EXPECT_EQ(upstream->connections.size(), 3u);
}

TEST_F(DNSProxyTest, BlockedNameOverTcpCarriesItsLength) {
    core.blockedNames = {"ads.example"};
    auto flow = openTCP(server);
    Bytes query = makeQuery(9, "ads.example");
    flow->sendBytes(framed(query));
    dispatcher.runUntilIdle();
    // The length in front is that of the blocked response, which the proxy makes itself and has to
    // frame like a forwarded reply.
    EXPECT_EQ(flow->received(), framed(blockedResponse(query, *DNSQuestion::parse(query))));
    EXPECT_TRUE(upstream->connections.empty());
}

TEST_F(DNSProxyTest, UnreadableQueriesAreStillAskedAndForwarded) {
    auto flow = openUDP();
    // Five bytes are less than the 12 of a DNS header, so no question can be read from them.
    Bytes tiny = {1, 2, 3, 4, 5};
    flow->sendDatagram(tiny, server);
    auto connection = onlyConnection();
    ASSERT_TRUE(connection);
    ASSERT_EQ(core.asked.size(), 1u);
    // The verdict is still asked for, with no name. FakeCore lets it pass, and the bytes go out
    // unchanged.
    EXPECT_FALSE(core.asked[0].first);
    EXPECT_EQ(connection->sent, tiny);
    connection->fail();
    dispatcher.runUntilIdle();
    EXPECT_TRUE(flow->replies().empty());  // too short for a SERVFAIL
}

TEST_F(DNSProxyTest, PortThatIsNotANumberFailsAtOnceWithoutAConnection) {
    auto flow = openUDP();
    // "domain" is the service name of port 53, but names are not looked up. The client gets its
    // SERVFAIL without the clock being advanced.
    flow->sendDatagram(makeQuery(5, "x.example"), {"192.0.2.1", "domain"});
    dispatcher.runUntilIdle();
    EXPECT_TRUE(upstream->connections.empty());
    ASSERT_EQ(flow->replies().size(), 1u);
    EXPECT_EQ(rcode(flow->replies()[0].data), 2);
}

TEST_F(DNSProxyTest, SessionsEndWithTheirFlowsAndOtherFlowsAreRefused) {
    auto udp = openUDP();
    // When the client ends its input, the session closes the flow in both directions.
    udp->endInput();
    EXPECT_TRUE(udp->readClosed());
    EXPECT_TRUE(udp->writeClosed());
    auto tcp = openTCP({"", "53"});
    EXPECT_TRUE(tcp->readClosed());  // no host to forward to
    // A flow that is neither UDP nor TCP is declined, which the host reports as false.
    EXPECT_FALSE(host.offerFlow(std::make_shared<InMemoryOtherFlow>()));
}

// ---- UDP queries through shared upstream sockets

class PooledDNSProxyTest : public DNSProxyTest {
  protected:
    // Runs after the base fixture has built the proxy but before SetUp starts it, so the proxy
    // must find the pool through the connector later on. With a pool, UDP queries go out through
    // it, while TCP queries still open connections.
    PooledDNSProxyTest() { upstream->pool = pool; }
    std::shared_ptr<InMemoryUpstreamDatagramPool> pool =
        std::make_shared<InMemoryUpstreamDatagramPool>();
    const UpstreamServer serverAddress =
        *UpstreamServer::parse(server.hostname, 53);

    // Joins the two bytes with the high one first: 0x12 and 0x34 give 0x1234. A message without
    // two bytes throws instead of being read past its end.
    static std::uint16_t idOf(const Bytes& message) {
        return static_cast<std::uint16_t>((message.at(0) << 8) | message.at(1));
    }
    /// An answer to `sent` (as it went out) that the test can tell apart by `mark`.
    static Bytes answerTo(const Bytes& sent, std::uint8_t mark = 0) {
        Bytes answer = sent;
        // Sets the response bit. The mark goes behind the question as an extra byte, so even mark
        // 0 gives an answer one byte longer than its query.
        answer[2] |= 0x80;
        answer.push_back(mark);
        return answer;
    }
};

TEST_F(PooledDNSProxyTest, EachQueryGoesOutUnderItsOwnIdAndItsClientGetsItsOwnIdBack) {
    auto first = openUDP(), second = openUDP();
    Bytes query = makeQuery(0x1234, "same.example");  // both clients chose the same id
    first->sendDatagram(query, server);
    second->sendDatagram(query, server);
    dispatcher.runUntilIdle();
    ASSERT_EQ(pool->sent.size(), 2u);
    EXPECT_TRUE(upstream->connections.empty());
    EXPECT_EQ(pool->sent[0].server, serverAddress);
    // Both queries go to the same server and carried the same id, so without fresh ids their
    // answers could not be told apart.
    EXPECT_NE(idOf(pool->sent[0].query), idOf(pool->sent[1].query));
    // Apart from the id, the query leaves as the client sent it.
    EXPECT_TRUE(std::equal(query.begin() + 2, query.end(), pool->sent[0].query.begin() + 2));
    // The answers come in the other order; each reaches the client whose query it answers.
    ASSERT_TRUE(pool->receive(serverAddress, answerTo(pool->sent[1].query, 2)));
    ASSERT_TRUE(pool->receive(serverAddress, answerTo(pool->sent[0].query, 1)));
    dispatcher.runUntilIdle();
    ASSERT_EQ(first->replies().size(), 1u);
    ASSERT_EQ(second->replies().size(), 1u);
    // The expected answer is made from the client's own query: the id 0x1234 has to be put back
    // and all other bytes, the mark included, left alone.
    EXPECT_EQ(first->replies()[0].data, answerTo(query, 1));
    EXPECT_EQ(second->replies()[0].data, answerTo(query, 2));
    // Both ids have been returned to the pool and both places given back.
    EXPECT_EQ(pool->outstanding(), 0u);
    EXPECT_EQ(proxy.queriesInFlight(), 0u);
}

TEST_F(PooledDNSProxyTest, AnAnswerFromTheWrongAddressPortOrIdIsIgnored) {
    auto flow = openUDP();
    Bytes query = makeQuery(0x0102, "spoofed.example");
    flow->sendDatagram(query, server);
    dispatcher.runUntilIdle();
    ASSERT_EQ(pool->sent.size(), 1u);
    const Bytes good = answerTo(pool->sent[0].query);
    UpstreamServer otherPort = serverAddress, otherAddress = serverAddress;
    otherPort.port = 5353;
    // One flipped bit makes it a different address; the port and the id stay right.
    otherAddress.address[3] ^= 1;
    Bytes otherId = good;
    otherId[1] ^= 1;
    struct Case {
        const char* name;
        UpstreamServer from;
        Bytes datagram;
    };
    // Each datagram is wrong in a single point, so that point alone must be enough to reject it.
    // The last is cut to 11 bytes, one less than a header, though its id is correct.
    for (const Case& c : {Case{"wrong port", otherPort, good},
                          Case{"wrong address", otherAddress, good},
                          Case{"wrong id", serverAddress, otherId},
                          Case{"too short for a header", serverAddress, Bytes(good.begin(), good.begin() + 11)}}) {
        SCOPED_TRACE(c.name);
        // False says that no waiting query took the datagram. The query must go on waiting, as the
        // good answer after the loop has to be accepted.
        EXPECT_FALSE(pool->receive(c.from, c.datagram));
        dispatcher.runUntilIdle();
        EXPECT_TRUE(flow->replies().empty());
    }
    // The server's own answer still gets through, once.
    EXPECT_TRUE(pool->receive(serverAddress, good));
    // The first copy settled the query, so nothing is waiting for a second one.
    EXPECT_FALSE(pool->receive(serverAddress, good));
    dispatcher.runUntilIdle();
    ASSERT_EQ(flow->replies().size(), 1u);
    EXPECT_EQ(flow->replies()[0].data, answerTo(query));
}

TEST_F(PooledDNSProxyTest, ASilentServerGivesServfailAtTheTimeOutAndItsLateAnswerIsDropped) {
    auto flow = openUDP();
    flow->sendDatagram(makeQuery(0x0909, "silent.example"), server);
    dispatcher.runUntilIdle();
    ASSERT_EQ(pool->sent.size(), 1u);
    dispatcher.advance(4.9);
    EXPECT_TRUE(flow->replies().empty());
    // 4.9 and 0.2 seconds together pass the five-second time-out for UDP.
    dispatcher.advance(0.2);
    ASSERT_EQ(flow->replies().size(), 1u);
    EXPECT_EQ(rcode(flow->replies()[0].data), 2);  // SERVFAIL
    // The SERVFAIL bears the client's id, not the one the query went out under.
    EXPECT_EQ(idOf(flow->replies()[0].data), 0x0909);
    EXPECT_EQ(pool->outstanding(), 0u);  // the id is free again
    // With the id given back, the late answer matches no query and is refused by the pool itself.
    EXPECT_FALSE(pool->receive(serverAddress, answerTo(pool->sent[0].query)));
    EXPECT_EQ(flow->replies().size(), 1u);
}

TEST_F(PooledDNSProxyTest, AQueryThatCannotBeSentFailsAtOnce) {
    // Must be set before the datagram is sent. The clock is not advanced afterwards, so the
    // SERVFAIL cannot come from the time-out.
    pool->failSends(true);
    auto flow = openUDP();
    flow->sendDatagram(makeQuery(0x0A0A, "unsent.example"), server);
    dispatcher.runUntilIdle();
    ASSERT_EQ(flow->replies().size(), 1u);
    EXPECT_EQ(rcode(flow->replies()[0].data), 2);
    EXPECT_EQ(proxy.queriesInFlight(), 0u);
}

TEST_F(PooledDNSProxyTest, ManyQueriesAtOnceEachGetTheirOwnAnswer) {
    // Several clients with a full session each, all with the same ids: every outstanding query
    // has an id of its own, and every answer goes back to the query it answers.
    std::vector<std::shared_ptr<InMemoryUDPFlow>> flows;
    for (int f = 0; f < 8; ++f) {
        flows.push_back(openUDP());
        // Fills each session exactly to its limit; one more query would be answered with SERVFAIL.
        // The ids start at 0 in every flow, and the name holds the flow and the id so that a reply
        // can be traced to its query.
        for (std::size_t i = 0; i < kSessionQueriesInFlight; ++i)
            flows.back()->sendDatagram(
                makeQuery(static_cast<std::uint16_t>(i),
                          "q" + std::to_string(f) + "-" + std::to_string(i) + ".example"),
                server);
    }
    dispatcher.runUntilIdle();
    const std::size_t total = 8 * kSessionQueriesInFlight;
    ASSERT_EQ(pool->sent.size(), total);
    std::set<std::uint16_t> ids;
    for (const auto& sent : pool->sent) ids.insert(idOf(sent.query));
    // A set drops repeated ids, so equal sizes mean that no two waiting queries share one.
    EXPECT_EQ(ids.size(), total);
    // Answers come last query first, so handing them out in order of arrival would give them to
    // the wrong clients.
    for (auto it = pool->sent.rbegin(); it != pool->sent.rend(); ++it)
        ASSERT_TRUE(pool->receive(serverAddress, answerTo(it->query)));
    dispatcher.runUntilIdle();
    for (std::size_t f = 0; f < flows.size(); ++f) {
        ASSERT_EQ(flows[f]->replies().size(), kSessionQueriesInFlight);
        for (const auto& reply : flows[f]->replies()) {
            auto question = DNSQuestion::parse(reply.data);
            ASSERT_TRUE(question);
            std::size_t i = idOf(reply.data);
            // The id says which query of this flow was answered, and the question must bear the
            // same number and this flow's. A swapped answer or an id restored wrongly breaks the
            // match.
            EXPECT_EQ(question->name, "q" + std::to_string(f) + "-" + std::to_string(i) + ".example");
        }
    }
}

TEST_F(PooledDNSProxyTest, ATruncatedAnswerReachesTheClientAsSentAndItsRetryGoesOverTcp) {
    auto udp = openUDP();
    Bytes query = makeQuery(0x0C0C, "big.example");
    udp->sendDatagram(query, server);
    dispatcher.runUntilIdle();
    ASSERT_EQ(pool->sent.size(), 1u);
    Bytes truncated = answerTo(pool->sent[0].query);
    // The truncation bit tells the client to ask again over TCP. The proxy has to pass it on and
    // leave the second attempt to the client.
    truncated[2] |= 0x02;  // TC
    ASSERT_TRUE(pool->receive(serverAddress, truncated));
    dispatcher.runUntilIdle();
    ASSERT_EQ(udp->replies().size(), 1u);
    Bytes expected = answerTo(query);
    expected[2] |= 0x02;
    EXPECT_EQ(udp->replies()[0].data, expected);
    // The client asks again over TCP: a connection of its own, to the same server.
    auto tcp = openTCP(server);
    tcp->sendBytes(framed(query));
    // Exactly one connection also shows that the earlier UDP query opened none.
    auto connection = onlyConnection();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->host, server.hostname);
    // On a connection of its own the query needs no new id, so it leaves with the client's.
    EXPECT_EQ(connection->sent, framed(query));
}

}  // namespace
}  // namespace velmora
