#pragma once
// DNS queries over UDP on a few shared upstream sockets, as resolvers send them, instead of a
// socket of their own each: every socket sits on a random port, every query goes out under a
// random id (UpstreamQueryTable), and an answer reaches its query only from the query's server,
// port and id. The Linux pool reads its sockets a batch of datagrams at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/upstream/UpstreamQueryTable.hpp"

namespace velmora {

class UpstreamDatagramPool {
  public:
    using Reply = UpstreamQueryTable::Reply;
    virtual ~UpstreamDatagramPool() = default;

    /// Sends one DNS query to host:port. `reply` runs at most once: with the server's answer
    /// (the query's own id back in it) on the thread that read it, or with none at once when the
    /// query can't be sent. A query that is never answered keeps its place until cancel().
    /// Returns the ticket for cancel(), 0 when `reply` has already run.
    virtual std::uint64_t send(const std::string& host, std::uint16_t port, Bytes query,
                               Reply reply) = 0;
    /// Forgets the query of `ticket`: its reply never runs, unless it is running already.
    virtual void cancel(std::uint64_t ticket) = 0;
};

/// Real sockets (IPv4 and IPv6, opened at first use), served by the upstream loops. They carry
/// `socketMark` (SO_MARK) when it is not zero, as the proxy's other upstream sockets do.
std::shared_ptr<UpstreamDatagramPool> makeLinuxUpstreamDatagramPool(std::uint32_t socketMark,
                                                                    std::size_t socketsPerFamily = 16);

/// The twin that tests drive: what was sent, and datagrams "from" any server, with the same
/// matching as the real sockets.
class InMemoryUpstreamDatagramPool final : public UpstreamDatagramPool {
  public:
    struct Sent {
        UpstreamServer server;
        Bytes query;  // as it went out, under the pool's id
    };

    std::uint64_t send(const std::string& host, std::uint16_t port, Bytes query,
                       Reply reply) override;
    void cancel(std::uint64_t ticket) override;
    /// A datagram reaching the pool from `from`; true when it answered a query.
    bool receive(const UpstreamServer& from, Bytes datagram);
    /// Makes every later send() fail as a failing socket would.
    void failSends(bool fail) { failSends_ = fail; }
    std::size_t outstanding() const { return table_.size(); }

    std::vector<Sent> sent;

  private:
    UpstreamQueryTable table_;
    bool failSends_ = false;
};

}  // namespace velmora
