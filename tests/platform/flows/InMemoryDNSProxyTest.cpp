/*
 * Runs an in-memory DNS proxy host against a provider that echoes what it reads, with the tests
 * acting as the client. The host offers each flow to the provider, which accepts it by type, opens
 * it and, if the open succeeds, starts a chain of reads in which each callback writes an answer
 * and asks for the next read. Ending the client's input ends the chain and closes both directions.
 * Flows can be opened only while a provider is running, but those already open continue after the
 * host stops.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/flows/inmemory/InMemoryDNSProxy.hpp"

namespace velmora {
namespace {

using namespace std::chrono_literals;

/// Answers every UDP datagram with its bytes reversed, to the endpoint it was sent to, and
/// echoes TCP bytes; closes a flow when its reads end.
class EchoProvider : public DNSProxyProviderBase {
  public:
    // An unset startError reports success; a test sets it beforehand to make the start fail.
    void startProxy(FlowCompletion completion) override { completion(startError); }
    void stopProxy(int reason, std::function<void()> completion) override {
        stopReason = reason;
        completion();
    }
    bool handleNewFlow(std::shared_ptr<AppProxyFlow> flow) override {
        // The token is noted before the type is checked, so a refused flow leaves an entry too.
        tokens.push_back(flow->sourceAppAuditToken());
        if (auto udp = std::dynamic_pointer_cast<AppProxyUDPFlow>(flow)) {
            // The callback holds a shared pointer to the flow, keeping it alive until the open
            // finishes. Acceptance is returned separately, so a flow whose open fails still counts
            // as taken.
            udp->open(udp->localEndpoint(), [udp](auto error) {
                if (!error) readUDP(udp);
            });
            return true;
        }
        if (auto tcp = std::dynamic_pointer_cast<AppProxyTCPFlow>(flow)) {
            tcp->open(std::nullopt, [tcp](auto error) {
                if (!error) readTCP(tcp);
            });
            return true;
        }
        return false;
    }

    static void readUDP(std::shared_ptr<AppProxyUDPFlow> flow) {
        flow->readDatagrams([flow](std::vector<Bytes> datagrams, std::vector<HostEndpoint> from,
                                   std::optional<std::string> error) {
            // An empty batch without an error means the client's input has ended, so it closes the
            // flow just as an error does.
            if (error || datagrams.empty()) {
                flow->closeRead();
                flow->closeWrite();
                return;
            }
            for (Bytes& d : datagrams) std::reverse(d.begin(), d.end());
            // The source endpoints go back as destinations, so each reply names the server its
            // query was sent to. Both vectors are moved from here and must not be used afterwards.
            flow->writeDatagrams(std::move(datagrams), std::move(from), nullptr);
            readUDP(flow);
        });
    }
    static void readTCP(std::shared_ptr<AppProxyTCPFlow> flow) {
        flow->readData([flow](Bytes data, std::optional<std::string> error) {
            if (error || data.empty()) {
                flow->closeRead();
                flow->closeWrite();
                return;
            }
            // Writing before asking for the next read keeps the echoed bytes in the order they
            // arrived.
            flow->write(std::move(data), nullptr);
            readTCP(flow);
        });
    }

    std::optional<std::string> startError;
    int stopReason = -1;
    std::vector<std::optional<Bytes>> tokens;
};

TEST(InMemoryDNSProxy, UDPDatagramsReachTheProxyWithTheirServerAndRepliesComeBack) {
    InMemoryDNSProxyHost host;
    EchoProvider provider;
    EXPECT_EQ(host.openUDPFlow(Bytes{9}), nullptr);  // no proxy running yet
    ASSERT_EQ(host.startProvider(provider), std::nullopt);

    HostEndpoint local{"127.0.0.1", "40000"};
    auto flow = host.openUDPFlow(Bytes{1, 2}, local);
    ASSERT_NE(flow, nullptr);
    EXPECT_TRUE(flow->isOpened());
    EXPECT_EQ(flow->openedWithLocalEndpoint(), local);
    EXPECT_EQ(provider.tokens.back(), (Bytes{1, 2}));

    HostEndpoint a{"192.0.2.53", "53"}, b{"2001:db8::53", "53"};
    flow->sendDatagram({1, 2, 3}, a);
    // A send from another thread while the proxy reads, as a client would.
    std::thread other([&] { flow->sendDatagram({4, 5}, b); });
    // The first datagram was sent before the thread existed and the join completes the second, so
    // the replies are expected in the order a, b.
    other.join();
    // The wait is bounded, so a lost reply fails the test after five seconds and does not hang it.
    ASSERT_TRUE(flow->waitForReplies(2, 5s));
    EXPECT_EQ(flow->replies(), (std::vector<Datagram>{{{3, 2, 1}, a}, {{5, 4}, b}}));

    flow->endInput();
    EXPECT_TRUE(flow->readClosed());
    EXPECT_TRUE(flow->writeClosed());
}

TEST(InMemoryDNSProxy, TCPBytesAreDeliveredOneSegmentPerRead) {
    InMemoryDNSProxyHost host;
    EchoProvider provider;
    ASSERT_EQ(host.startProvider(provider), std::nullopt);
    auto flow = host.openTCPFlow(std::nullopt, HostEndpoint{"192.0.2.53", "53"});
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->remoteEndpoint()->hostname, "192.0.2.53");
    flow->sendBytes({0, 2});
    flow->sendBytes({7, 8});
    // Waits for the total of both sends, 2 + 2 bytes, because the echo may come back in more than
    // one write.
    ASSERT_TRUE(flow->waitForBytes(4, 5s));
    EXPECT_EQ(flow->received(), (Bytes{0, 2, 7, 8}));
    flow->endInput();
    EXPECT_TRUE(flow->writeClosed());
}

TEST(InMemoryDNSProxy, RefusedFailedAndStoppedFlows) {
    InMemoryDNSProxyHost host;
    EchoProvider provider;
    ASSERT_EQ(host.startProvider(provider), std::nullopt);
    // This flow matches neither of the provider's casts, so handleNewFlow returns false and the
    // host passes the refusal on.
    EXPECT_FALSE(host.offerFlow(std::make_shared<InMemoryOtherFlow>()));

    // A flow whose open fails is never read; its writes fail.
    auto flow = std::make_shared<InMemoryUDPFlow>(std::nullopt, std::nullopt);
    flow->failOpenWith("no route");
    EXPECT_TRUE(host.offerFlow(flow));
    EXPECT_FALSE(flow->isOpened());
    std::optional<std::string> writeError;
    flow->writeDatagrams({{1}}, {{"192.0.2.1", "53"}}, [&](auto e) { writeError = e; });
    EXPECT_TRUE(writeError.has_value());

    // Stopping leaves open flows to end on their own.
    auto open = host.openUDPFlow(std::nullopt);
    host.stop(3);
    EXPECT_EQ(provider.stopReason, 3);
    EXPECT_FALSE(host.isStarted());
    // The read chain runs in static functions that capture only the flow, so it still answers
    // although its host has stopped.
    open->sendDatagram({1, 2}, {"192.0.2.1", "53"});
    EXPECT_TRUE(open->waitForReplies(1, 5s));
    open->endInput();

    // The stopped host is used again with a second provider, whose error must come back from
    // startProvider unchanged.
    EchoProvider failing;
    failing.startError = "cannot listen";
    EXPECT_EQ(host.startProvider(failing), "cannot listen");
    EXPECT_FALSE(host.isStarted());
}

}  // namespace
}  // namespace velmora
