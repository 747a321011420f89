/*
 * Hands each incoming DNS flow to a session of its own and tells the core whether the proxy runs.
 * The sessions get copies of one context, whose query limit is shared, so the bound on forwarded
 * queries holds for all of them together. Starting and stopping change only the running flag.
 */
#include "filter/extension/DNSProxyProvider.hpp"

namespace velmora {

DNSProxyProvider::DNSProxyProvider(DNSProxyCore& core,
                                   std::shared_ptr<UpstreamConnector> connector,
                                   std::shared_ptr<Queue> upstreamQueue, Logger& logger)
    : context_{core, std::move(connector), std::move(upstreamQueue),
               std::make_shared<DNSQueryLimit>(kQueriesInFlight)},
      logger_(logger) {}

void DNSProxyProvider::startProxy(FlowCompletion completion) {
    context_.core.setDNSProxyRunning(true);
    logger_.info("DNS proxy started");
    if (completion) completion(std::nullopt);
}

void DNSProxyProvider::stopProxy(int reason, std::function<void()> completion) {
    // Open sessions are left to end with their flows.
    context_.core.setDNSProxyRunning(false);
    logger_.info("DNS proxy stopping, reason %ld", static_cast<long>(reason));
    if (completion) completion();
}

bool DNSProxyProvider::handleNewFlow(std::shared_ptr<AppProxyFlow> flow) {
    std::optional<Bytes> token = flow->sourceAppAuditToken();
    if (auto udp = std::dynamic_pointer_cast<AppProxyUDPFlow>(flow)) {
        // No reference is kept here: start() makes the session hold itself until its flow ends.
        // The audit token goes along because the core is asked for a verdict with it at every
        // query.
        std::make_shared<DNSUDPSession>(std::move(udp), std::move(token), context_)->start();
        return true;
    }
    if (auto tcp = std::dynamic_pointer_cast<AppProxyTCPFlow>(flow)) {
        std::make_shared<DNSTCPSession>(std::move(tcp), std::move(token), context_)->start();
        return true;
    }
    return false;
}

}  // namespace velmora
