#pragma once
// Outgoing connections from the DNS proxy to the server a client addressed: one connection per
// forwarded query, over UDP or TCP. A connection reports its state (ready, failed, cancelled),
// sends one message, receives one message (UDP) or an exact number of bytes (TCP), and can be
// cancelled at any time. Every event is delivered through the executor given at creation.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

using Bytes = std::vector<std::uint8_t>;
/// Runs a job on some thread; the DNS proxy passes its concurrent upstream queue.
using Executor = std::function<void(std::function<void()>)>;

enum class UpstreamTransport { udp, tcp };
enum class UpstreamState { ready, failed, cancelled };

class UpstreamConnection {
  public:
    using StateHandler = std::function<void(UpstreamState)>;
    /// Called with the error text, or none on success.
    using SendCompletion = std::function<void(std::optional<std::string> error)>;
    /// Called with the received bytes (none when the peer sent nothing) or an error text.
    using ReceiveCompletion =
        std::function<void(std::optional<Bytes> content, std::optional<std::string> error)>;

    virtual ~UpstreamConnection() = default;

    /// Starts connecting; `onState` hears ready once, then failed or cancelled at most once.
    virtual void start(StateHandler onState) = 0;
    /// Sends one complete message (one datagram over UDP, the whole byte string over TCP).
    virtual void send(Bytes message, SendCompletion done) = 0;
    /// UDP: the next datagram. TCP: exactly `length` bytes, or an error when the peer closes first.
    virtual void receive(std::size_t length, ReceiveCompletion done) = 0;
    /// Closes the connection; pending completions are dropped and the state handler hears
    /// cancelled, unless the connection had already failed.
    virtual void cancel() = 0;
};

class UpstreamDatagramPool;

class UpstreamConnector {
  public:
    virtual ~UpstreamConnector() = default;
    /// The shared sockets that DNS queries over UDP go out on (UpstreamDatagramPool.hpp); none
    /// where each query gets a connection of its own.
    virtual std::shared_ptr<UpstreamDatagramPool> datagramPool() { return nullptr; }
    /// `host` is the server's address as text (IPv4, IPv6, with or without brackets or a zone).
    virtual std::shared_ptr<UpstreamConnection> connect(const std::string& host, std::uint16_t port,
                                                        UpstreamTransport transport,
                                                        Executor executor) = 0;
};

/// Real sockets, served by a few epoll threads, with a pool of shared sockets for UDP queries. Sockets carry `socketMark` (SO_MARK) when it is not
/// zero, so that the firewall's own netfilter rules let the proxy's upstream traffic through.
std::shared_ptr<UpstreamConnector> makeLinuxUpstreamConnector(std::uint32_t socketMark);

}  // namespace velmora
