#pragma once
// A DNS-proxy host that tests and demos drive: they open client flows, put DNS datagrams or
// bytes into them, and read what the proxy wrote back.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/flows/DNSProxyFlows.hpp"
#include "platform/flows/FlowReadQueue.hpp"

namespace velmora {

/// State common to both in-memory flows: open, close and the wait for the proxy's writes.
class InMemoryFlowState {
  public:
    bool isOpened() const;
    bool writeClosed() const;
    /// Makes the next open fail with `error`.
    void failOpenWith(std::string error);

  protected:
    std::optional<std::string> takeOpenResult();
    /// Waits (bounded by `limit`) until `ready` holds under the lock.
    template <typename Ready>
    bool waitFor(std::chrono::milliseconds limit, Ready ready) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, ready);
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool opened_ = false;
    bool writeClosed_ = false;
    std::optional<std::string> openError_;
};

class InMemoryUDPFlow : public AppProxyUDPFlow, public InMemoryFlowState {
  public:
    InMemoryUDPFlow(std::optional<Bytes> auditToken, std::optional<HostEndpoint> localEndpoint);

    /// The client sends `data` to `endpoint` (the server it addressed).
    void sendDatagram(Bytes data, HostEndpoint endpoint);
    /// The client ends the flow: the proxy's pending or next read gets an empty batch.
    void endInput();
    /// What the proxy wrote back so far, in order.
    std::vector<Datagram> replies() const;
    /// Waits until at least `count` replies arrived or `limit` passed.
    bool waitForReplies(std::size_t count, std::chrono::milliseconds limit) const;
    std::optional<HostEndpoint> openedWithLocalEndpoint() const;

    std::optional<Bytes> sourceAppAuditToken() const override { return auditToken_; }
    std::optional<HostEndpoint> localEndpoint() const override { return localEndpoint_; }
    void open(std::optional<HostEndpoint> localEndpoint, FlowCompletion completion) override;
    void readDatagrams(ReadCompletion completion) override;
    void writeDatagrams(std::vector<Bytes> datagrams, std::vector<HostEndpoint> endpoints,
                        FlowCompletion completion) override;
    void closeRead() override;
    void closeWrite() override;

    bool readClosed() const { return reads_.closed(); }

  private:
    const std::optional<Bytes> auditToken_;
    const std::optional<HostEndpoint> localEndpoint_;
    std::optional<HostEndpoint> openedLocal_;
    FlowReadQueue<Datagram> reads_{true};
    std::vector<Datagram> replies_;
};

class InMemoryTCPFlow : public AppProxyTCPFlow, public InMemoryFlowState {
  public:
    InMemoryTCPFlow(std::optional<Bytes> auditToken, std::optional<HostEndpoint> remoteEndpoint);

    /// The client sends `data` (one segment).
    void sendBytes(Bytes data);
    /// The client closes its side: the proxy's pending or next read gets empty data.
    void endInput();
    /// Every byte the proxy wrote so far.
    Bytes received() const;
    bool waitForBytes(std::size_t count, std::chrono::milliseconds limit) const;

    std::optional<Bytes> sourceAppAuditToken() const override { return auditToken_; }
    std::optional<HostEndpoint> remoteEndpoint() const override { return remoteEndpoint_; }
    void open(std::optional<HostEndpoint> localEndpoint, FlowCompletion completion) override;
    void readData(ReadCompletion completion) override;
    void write(Bytes data, FlowCompletion completion) override;
    void closeRead() override;
    void closeWrite() override;

    bool readClosed() const { return reads_.closed(); }

  private:
    const std::optional<Bytes> auditToken_;
    const std::optional<HostEndpoint> remoteEndpoint_;
    FlowReadQueue<Bytes> reads_{false};
    Bytes received_;
};

/// A flow that is neither UDP nor TCP; the proxy should refuse it.
class InMemoryOtherFlow : public AppProxyFlow {
  public:
    std::optional<Bytes> sourceAppAuditToken() const override { return std::nullopt; }
    void closeRead() override {}
    void closeWrite() override {}
};

class InMemoryDNSProxyHost : public DNSProxyHost {
  public:
    void start(DNSProxyProviderBase& provider, FlowCompletion completion) override;
    void stop(int reason) override;
    /// Starts `provider`, returning the outcome of its start (completed in line).
    std::optional<std::string> startProvider(DNSProxyProviderBase& provider);
    bool isStarted() const;

    /// Hands a new flow to the started provider; none when there is no provider or it refused.
    std::shared_ptr<InMemoryUDPFlow> openUDPFlow(std::optional<Bytes> auditToken,
                                                 std::optional<HostEndpoint> localEndpoint = {});
    std::shared_ptr<InMemoryTCPFlow> openTCPFlow(std::optional<Bytes> auditToken,
                                                 HostEndpoint remoteEndpoint);
    /// Offers a flow of another kind; true when the provider took it.
    bool offerFlow(std::shared_ptr<AppProxyFlow> flow);

  private:
    mutable std::mutex mutex_;
    DNSProxyProviderBase* provider_ = nullptr;
};

}  // namespace velmora
