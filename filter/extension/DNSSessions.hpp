#pragma once
// The DNS proxy's sessions: one per client flow. A UDP session reads batches of datagrams; a TCP
// session cuts the byte stream into queries by DNS's 2-byte length framing. Each query gets a
// verdict from the core; a blocked name is answered at once, anything else is forwarded to the
// server the client addressed and its reply, SERVFAIL or nothing goes back.

#include <memory>
#include <optional>
#include <string>

#include "filter/extension/DNSProxyCore.hpp"
#include "filter/extension/DNSUpstreamQuery.hpp"
#include "platform/flows/DNSProxyFlows.hpp"
#include "platform/base/Dispatch.hpp"
#include "platform/upstream/UpstreamConnection.hpp"

namespace velmora {

/// What every session shares: the core, the upstream connector, the upstream queue and the
/// bound on the queries forwarded at once (none: unbounded).
struct DNSSessionContext {
    DNSProxyCore& core;
    std::shared_ptr<UpstreamConnector> connector;
    std::shared_ptr<Queue> upstreamQueue;
    std::shared_ptr<DNSQueryLimit> queriesInFlight;
};

/// Queries one session may have forwarded at once: one client can't take every place.
inline constexpr std::size_t kSessionQueriesInFlight = 64;

class DNSUDPSession : public std::enable_shared_from_this<DNSUDPSession> {
  public:
    DNSUDPSession(std::shared_ptr<AppProxyUDPFlow> flow,
                  std::optional<Bytes> auditToken, DNSSessionContext context);
    void start();

  private:
    void readNext();
    void handleDatagrams(std::vector<Bytes> datagrams,
                         std::vector<HostEndpoint> endpoints,
                         std::optional<std::string> error);
    void forward(Bytes datagram, std::optional<DNSQuestion> question,
                 HostEndpoint endpoint);
    void deliver(const Bytes& datagram, const std::optional<DNSQuestion>& question,
                 const HostEndpoint& endpoint, std::optional<Bytes> reply);
    void send(Bytes bytes, const HostEndpoint& endpoint);
    void end();

    const std::shared_ptr<AppProxyUDPFlow> flow_;
    const std::optional<Bytes> auditToken_;
    DNSSessionContext context_;
    const std::shared_ptr<DNSQueryLimit> ownQueries_ =
        std::make_shared<DNSQueryLimit>(kSessionQueriesInFlight);
    std::shared_ptr<DNSUDPSession> keepAlive_;
};

class DNSTCPSession : public std::enable_shared_from_this<DNSTCPSession> {
  public:
    DNSTCPSession(std::shared_ptr<AppProxyTCPFlow> flow,
                  std::optional<Bytes> auditToken, DNSSessionContext context);
    void start();

  private:
    void readNext();
    void processBuffer();
    void forward(Bytes query, std::optional<DNSQuestion> question);
    void deliver(const Bytes& query, const std::optional<DNSQuestion>& question,
                 std::optional<Bytes> reply);
    void send(const Bytes& bytes);
    void end();

    const std::shared_ptr<AppProxyTCPFlow> flow_;
    const std::optional<Bytes> auditToken_;
    DNSSessionContext context_;
    const std::shared_ptr<DNSQueryLimit> ownQueries_ =
        std::make_shared<DNSQueryLimit>(kSessionQueriesInFlight);
    Bytes buffer_;  // touched by one read completion at a time
    std::shared_ptr<DNSTCPSession> keepAlive_;
    std::string host_;
    std::string port_;
};

}  // namespace velmora
