#pragma once
// What the DNS proxy needs of the firewall core: a verdict for each query, the answers to learn
// host names from, and the running flag that the DNS status shows.

#include <optional>
#include <string>

#include "filter/engine/DNSWire.hpp"
#include "platform/flows/FilterFlow.hpp"

namespace velmora {

class DNSProxyCore {
  public:
    virtual ~DNSProxyCore() = default;
    /// True when the proxy should answer the query itself with the blocking reply. Asked for
    /// every query, also when its question could not be read.
    virtual bool dnsVerdictBlocks(const std::optional<DNSQuestion>& question,
                                  const std::optional<Bytes>& auditToken,
                                  const std::string& upstream) = 0;
    /// Hands an upstream answer over before it is relayed to the client.
    virtual void learnAnswers(const std::string& name, const Bytes& response) = 0;
    /// Sets the proxy's running flag and marks the DNS status as changed.
    virtual void setDNSProxyRunning(bool running) = 0;
};

}  // namespace velmora
