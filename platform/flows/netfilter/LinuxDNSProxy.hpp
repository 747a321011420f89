#pragma once
// The DNS proxy host on Linux: nat rules in a chain of our own redirect every local UDP and TCP
// query to port 53 onto the proxy's listeners on loopback, for as long as this process lives
// (RedirectLease: when it dies, DNS goes straight to the servers again); each client socket
// becomes a flow whose datagrams carry the server they were sent to (from conntrack for UDP,
// SO_ORIGINAL_DST for TCP), whose replies reach the client as from that server, and whose audit
// token names the querying process. Sockets with the bypass mark (the proxy's upstream connections)
// are never redirected. Needs CAP_NET_ADMIN and the right to read other processes' /proc entries.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/flows/DNSProxyFlows.hpp"
#include "platform/flows/netfilter/FirewallMarks.hpp"
#include "platform/flows/ResolvedNames.hpp"

namespace velmora {

struct LinuxDNSProxyOptions {
    std::uint32_t bypassMark = kFirewallBypassMark;
    std::string chain = "VELMORA_DNS";
    /// A UDP client that sends nothing for this long ends its flow.
    std::chrono::seconds udpIdleTimeout{30};
    /// A TCP client that sends nothing and takes no reply for this long is closed.
    std::chrono::seconds tcpIdleTimeout{10};
    /// TCP clients served at once, in all and per user; a client beyond is closed at once.
    std::size_t tcpMaxClients = 256;
    std::size_t tcpMaxClientsPerUser = 32;
    /// Reply bytes a TCP client may leave unread; a client beyond is closed.
    std::size_t tcpMaxUnsentBytes = 256 * 1024;
    /// Threads reading the UDP listeners; 0 picks a number from the machine's cores.
    int udpThreads = 0;
    /// Learns, from the replies the proxy sends, which names each process resolved.
    std::shared_ptr<ResolvedNames> resolvedNames;
};

class RedirectLease;

class LinuxDNSProxyHost : public DNSProxyHost {
  public:
    /// Works in the network namespace of the constructing thread.
    explicit LinuxDNSProxyHost(LinuxDNSProxyOptions options = {});
    ~LinuxDNSProxyHost() override;
    LinuxDNSProxyHost(const LinuxDNSProxyHost&) = delete;
    LinuxDNSProxyHost& operator=(const LinuxDNSProxyHost&) = delete;

    void start(DNSProxyProviderBase& provider, FlowCompletion completion) override;
    void stop(int reason) override;

    /// The listeners' ports while running (0 otherwise), for diagnostics and tests.
    std::uint16_t udpPort() const;
    std::uint16_t tcpPort() const;

    class Loop;  // the listeners, the clients and their threads

  private:
    std::optional<std::string> setUp();
    void tearDown();

    const LinuxDNSProxyOptions options_;
    int netnsFd_ = -1;
    std::mutex controlMutex_;
    DNSProxyProviderBase* provider_ = nullptr;
    std::shared_ptr<Loop> loop_;
    std::unique_ptr<RedirectLease> lease_;  // keeps the redirect alive while this process is
};

}  // namespace velmora
