#pragma once
// The DNS proxy as two halves, like the content filter. `DNSProxyProviderBase` is the firewall's
// side: the platform starts and stops it and hands it the system's DNS traffic as UDP and TCP
// flows. `DNSProxyHost` is the platform's side: an in-memory host that tests drive, or the Linux
// host that redirects local DNS traffic to its own listeners.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/flows/FilterFlow.hpp"

namespace velmora {

/// A datagram and the endpoint it was sent to (or is sent as coming from).
struct Datagram {
    Bytes data;
    HostEndpoint endpoint;
    bool operator==(const Datagram&) const = default;
};

/// Error text, or none on success.
using FlowCompletion = std::function<void(std::optional<std::string> error)>;

/// A client's flow of DNS traffic. Its completions may run on any thread; each read is issued
/// only after the previous one completed.
class AppProxyFlow {
  public:
    virtual ~AppProxyFlow() = default;
    /// The owning process's identity, as in FilterFlow::auditToken; none when unknown.
    virtual std::optional<Bytes> sourceAppAuditToken() const = 0;
    /// Ends reading (the client sees its reads end) and writing; both are idempotent.
    virtual void closeRead() = 0;
    virtual void closeWrite() = 0;
};

class AppProxyUDPFlow : public AppProxyFlow {
  public:
    /// Datagrams paired by position with the endpoint each was sent to; an empty batch or an
    /// error means the flow ended.
    using ReadCompletion =
        std::function<void(std::vector<Bytes> datagrams, std::vector<HostEndpoint> endpoints,
                           std::optional<std::string> error)>;

    virtual std::optional<HostEndpoint> localEndpoint() const = 0;
    virtual void open(std::optional<HostEndpoint> localEndpoint, FlowCompletion completion) = 0;
    virtual void readDatagrams(ReadCompletion completion) = 0;
    /// Sends each datagram to the client as coming from the paired endpoint.
    virtual void writeDatagrams(std::vector<Bytes> datagrams, std::vector<HostEndpoint> endpoints,
                                FlowCompletion completion) = 0;
};

class AppProxyTCPFlow : public AppProxyFlow {
  public:
    /// Bytes from the client; empty bytes (no error) mean the client closed its side.
    using ReadCompletion = std::function<void(Bytes data, std::optional<std::string> error)>;

    /// The server the client connected to.
    virtual std::optional<HostEndpoint> remoteEndpoint() const = 0;
    virtual void open(std::optional<HostEndpoint> localEndpoint, FlowCompletion completion) = 0;
    virtual void readData(ReadCompletion completion) = 0;
    virtual void write(Bytes data, FlowCompletion completion) = 0;
};

class DNSProxyHost;

class DNSProxyProviderBase {
  public:
    virtual ~DNSProxyProviderBase() = default;
    virtual void startProxy(FlowCompletion completion) = 0;
    virtual void stopProxy(int reason, std::function<void()> completion) = 0;
    /// True when the provider takes the flow; a refused flow is closed by the host.
    virtual bool handleNewFlow(std::shared_ptr<AppProxyFlow> flow) = 0;
};

class DNSProxyHost {
  public:
    virtual ~DNSProxyHost() = default;
    /// Sets up interception, then runs the provider's startProxy; `completion` hears the
    /// outcome. A failed set-up or start leaves nothing behind.
    virtual void start(DNSProxyProviderBase& provider, FlowCompletion completion) = 0;
    /// Runs the provider's stopProxy and removes the interception; open flows are ended.
    virtual void stop(int reason) = 0;
};

}  // namespace velmora
