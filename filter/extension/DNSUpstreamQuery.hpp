#pragma once
// One forwarded DNS query: a new upstream connection, one outcome. The first of reply, failure
// and time-out wins; the connection is cancelled when it does.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Dispatch.hpp"
#include "platform/UpstreamConnection.hpp"

namespace velmora {

struct DNSUpstreamQuery {
    platform::UpstreamTransport transport = platform::UpstreamTransport::udp;
    std::string host;
    /// The port as the client's endpoint gave it; text that is not a port fails at once.
    std::string port;
    platform::Bytes query;
    double timeoutSeconds = 5.0;
};

/// Reply bytes, or none on failure or time-out. Runs exactly once: for a reply or a failure on
/// the thread that the connection raised it on, for the time-out on `queue`.
using DNSUpstreamOutcome = std::function<void(std::optional<platform::Bytes> reply)>;

void forwardDNSQuery(DNSUpstreamQuery request, platform::UpstreamConnector& connector,
                     const std::shared_ptr<Queue>& queue, DNSUpstreamOutcome outcome);

/// A decimal 16-bit port number, or none.
std::optional<std::uint16_t> parsePortText(const std::string& text);

}  // namespace velmora
