#pragma once
// The extension's DNS proxy: the host hands it the machine's DNS traffic as UDP and TCP flows,
// and it gives each flow a session of its own.

#include <memory>

#include "filter/extension/DNSSessions.hpp"
#include "platform/base/Logger.hpp"

namespace velmora {

class DNSProxyProvider final : public DNSProxyProviderBase {
  public:
    /// Queries forwarded at once, by all sessions together.
    static constexpr std::size_t kQueriesInFlight = 512;

    /// `upstreamQueue` is the concurrent queue "net.velmoravpn.firewall.dns.upstream", where
    /// every upstream connection delivers its events and every time-out fires.
    DNSProxyProvider(DNSProxyCore& core, std::shared_ptr<UpstreamConnector> connector,
                     std::shared_ptr<Queue> upstreamQueue, Logger& logger);

    void startProxy(FlowCompletion completion) override;
    void stopProxy(int reason, std::function<void()> completion) override;
    bool handleNewFlow(std::shared_ptr<AppProxyFlow> flow) override;

    /// The forwarded queries still waiting for their outcome.
    std::size_t queriesInFlight() const { return context_.queriesInFlight->inUse(); }

  private:
    DNSSessionContext context_;
    Logger& logger_;
};

}  // namespace velmora
