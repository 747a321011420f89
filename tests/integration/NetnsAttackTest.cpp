// VelmoraFilter end to end under attack and faults, in the namespaces of NetnsEndToEnd: a flood
// of DNS-over-TCP clients, a DNS client that never reads, and a kill -9 of the service.

#include <netinet/in.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include "NetnsEndToEnd.hpp"
#include "tests/support/Unprivileged.hpp"

namespace velmora::testing {
namespace {

std::optional<DNSReply> askUDPOnce(const std::string& name, std::uint16_t id,
                                   std::chrono::milliseconds limit = 10s) {
    auto bytes = askUDP(kFar, dnsQuery(id, name), limit);
    return bytes ? parseDNSReply(*bytes) : std::nullopt;
}

/// The filter as systemd starts a service: a soft limit of 1,024 descriptors.
class NetnsWithDefaultLimits : public NetnsEndToEnd {
  protected:
    NetnsWithDefaultLimits() { descriptorLimit_ = 1024; }
};

TEST_F(NetnsWithDefaultLimits, AFloodOfDNSClientsNeitherOpensTheFirewallNorStopsDNS) {
    // An unprivileged user opens 1,000 TCP connections to port 53 and sends 2 bytes on each.
    if (!nobodyUser()) GTEST_SKIP() << "no user nobody to attack as";
    Subprocess flood;
    std::string why;
    ASSERT_TRUE(flood.start({appPath("dns-app"), "flood", kFar, "53", "1000"}, &why,
                            "/run/netns/" + lab_->nearName()))
        << why;
    ASSERT_TRUE(flood.waitForOutput("open ", 60s)) << flood.output();
    ASSERT_TRUE(filter_->running()) << filter_->log();

    // An app blocked by its rule still can't connect: its owner is never the kernel's.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        auto blocked = connectAs("blocked-app");
        EXPECT_EQ(blocked->wait(), 1) << "the blocked app connected; " << blocked->output();
    }
    // Another user's DNS, over TCP and UDP, is still answered.
    auto overTCP = resolveAs("allowed-app", "known.test", true, 0x5151);
    ASSERT_TRUE(overTCP) << "no TCP answer during the flood; log:\n" << filter_->log();
    EXPECT_EQ(overTCP->addresses, std::vector<std::string>{kFar});
    auto overUDP = askUDPOnce("known.test", 0x5152);
    ASSERT_TRUE(overUDP);
    EXPECT_EQ(overUDP->addresses, std::vector<std::string>{kFar});
    flood.stop(SIGKILL);
}

TEST_F(NetnsEndToEnd, OneTCPClientThatNeverReadsStallsNoOtherQuery) {
    // The client asks for 60 replies of about 4 KB each and never reads one.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(53);
    inet_pton(AF_INET, kFar, &to.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    std::string queries;
    for (int i = 0; i < 60; ++i) {
        const std::string q = dnsQuery(static_cast<std::uint16_t>(0x6000 + i), "big.test", 16);
        queries += static_cast<char>(q.size() >> 8);
        queries += static_cast<char>(q.size() & 0xFF);
        queries += q;
    }
    ASSERT_EQ(send(fd, queries.data(), queries.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(queries.size()));

    // While it is connected, every other client's UDP query is answered by its server.
    int answered = 0;
    for (int i = 0; i < 9; ++i) {
        auto reply =
            resolveAs("dns-app", "known.test", false, static_cast<std::uint16_t>(0x6100 + i));
        answered +=
            reply && reply->rcode == 0 && reply->addresses == std::vector<std::string>{kFar};
    }
    EXPECT_EQ(answered, 9) << "log:\n" << filter_->log();
    close(fd);
}

TEST_F(NetnsEndToEnd, DNSGoesStraightToItsServerWhileTheFilterIsDeadAndIsFilteredAgainAfter) {
    // An app nobody signed is filtered (the test's own queries, the maker's, are not judged).
    auto proxied = resolveAs("dns-app", "blocked.test", false, 0x7001);
    ASSERT_TRUE(proxied);
    ASSERT_EQ(proxied->addresses, std::vector<std::string>{"0.0.0.0"});

    app_.reset();
    EXPECT_EQ(filter_->kill(), std::nullopt);  // died of the signal
    killed_ = std::move(filter_);

    // Within a few seconds local queries reach the server themselves, over UDP and TCP.
    std::optional<DNSReply> direct;
    for (int attempt = 0; attempt < 20 && !direct; ++attempt)
        direct = askUDPOnce("known.test", static_cast<std::uint16_t>(0x7100 + attempt), 1s);
    ASSERT_TRUE(direct) << "DNS stays redirected to the dead proxy";
    auto unfiltered = resolveAs("dns-app", "blocked.test", false, 0x7002);
    ASSERT_TRUE(unfiltered);
    EXPECT_EQ(unfiltered->addresses, std::vector<std::string>{kFar});  // the server's own record
    auto overTCP = resolveAs("dns-app", "known.test", true, 0x7003);
    ASSERT_TRUE(overTCP);
    EXPECT_EQ(overTCP->addresses, std::vector<std::string>{kFar});

    // Started again on the same data, the service filters DNS again.
    ASSERT_NO_FATAL_FAILURE(startFilter(killed_->baseDirectory()));
    auto again = resolveAs("dns-app", "blocked.test", false, 0x7004);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->addresses, std::vector<std::string>{"0.0.0.0"});
}

}  // namespace
}  // namespace velmora::testing
