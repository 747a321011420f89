#pragma once
// One forwarded DNS query, one outcome: over UDP through the connector's shared sockets where it
// has them, else (and over TCP) on a new upstream connection. The first of reply, failure and
// time-out wins; the query's place or connection is let go when it does.

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Dispatch.hpp"
#include "platform/upstream/UpstreamConnection.hpp"

namespace velmora {

struct DNSUpstreamQuery {
    UpstreamTransport transport = UpstreamTransport::udp;
    std::string host;
    /// The port as the client's endpoint gave it; text that is not a port fails at once.
    std::string port;
    Bytes query;
    double timeoutSeconds = 5.0;
};

/// Reply bytes, or none on failure or time-out. Runs exactly once: for a reply or a failure on
/// the thread that the connection raised it on, for the time-out on `queue`.
using DNSUpstreamOutcome = std::function<void(std::optional<Bytes> reply)>;

void forwardDNSQuery(DNSUpstreamQuery request, UpstreamConnector& connector,
                     const std::shared_ptr<Queue>& queue, DNSUpstreamOutcome outcome);

/// Bounds the forwarded queries that are waiting for their outcome: each holds an upstream
/// socket until then, so that many queries to a silent server can't use up the process's
/// descriptors. A query beyond the bound fails at once (the client gets SERVFAIL).
class DNSQueryLimit {
  public:
    explicit DNSQueryLimit(std::size_t limit) : limit_(limit) {}
    /// A place under every limit given (null ones are skipped), held until the last copy of
    /// the result goes; null when one of them is full.
    static std::shared_ptr<void> take(std::initializer_list<std::shared_ptr<DNSQueryLimit>> limits);
    std::size_t inUse() const { return count_.load(); }

  private:
    bool tryTake();
    void give() { --count_; }
    const std::size_t limit_;
    std::atomic<std::size_t> count_{0};
};

/// A decimal 16-bit port number, or none.
std::optional<std::uint16_t> parsePortText(const std::string& text);

}  // namespace velmora
