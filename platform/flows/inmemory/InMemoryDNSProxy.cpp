/*
 * Runs a DNS proxy provider without a network: the test plays the client through the flow objects
 * and the platform through the host. Client data passes through reads_ to the provider's reads,
 * and what the provider writes collects in replies_ or received_, with changed_ signalled for
 * waiting tests. A flow accepts writes only after a successful open and before closeWrite().
 * Completions run in line, with the lock already released.
 */
#include "platform/flows/inmemory/InMemoryDNSProxy.hpp"

#include <utility>

namespace velmora {

// ---- common state

bool InMemoryFlowState::isOpened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

bool InMemoryFlowState::writeClosed() const {
    std::lock_guard lock(mutex_);
    return writeClosed_;
}

void InMemoryFlowState::failOpenWith(std::string error) {
    std::lock_guard lock(mutex_);
    openError_ = std::move(error);
}

std::optional<std::string> InMemoryFlowState::takeOpenResult() {
    std::lock_guard lock(mutex_);
    // Taking the error out makes it fail one open only; the next open succeeds unless
    // failOpenWith() is called again.
    std::optional<std::string> error = std::exchange(openError_, std::nullopt);
    if (!error) opened_ = true;
    changed_.notify_all();
    return error;
}

// ---- UDP

InMemoryUDPFlow::InMemoryUDPFlow(std::optional<Bytes> auditToken,
                                 std::optional<HostEndpoint> localEndpoint)
    : auditToken_(std::move(auditToken)), localEndpoint_(std::move(localEndpoint)) {}

// Does not require an open flow: the queue keeps the datagram until the provider reads.
void InMemoryUDPFlow::sendDatagram(Bytes data, HostEndpoint endpoint) {
    reads_.push({std::move(data), std::move(endpoint)});
}

// Datagrams already queued are still delivered first; only then does a read get the empty batch
// that marks the end.
void InMemoryUDPFlow::endInput() {
    reads_.end();
}

std::vector<Datagram> InMemoryUDPFlow::replies() const {
    std::lock_guard lock(mutex_);
    return replies_;
}

bool InMemoryUDPFlow::waitForReplies(std::size_t count, std::chrono::milliseconds limit) const {
    // The condition reads replies_ without locking, so it may only be evaluated with mutex_ held.
    return waitFor(limit, [&] { return replies_.size() >= count; });
}

std::optional<HostEndpoint> InMemoryUDPFlow::openedWithLocalEndpoint() const {
    std::lock_guard lock(mutex_);
    return openedLocal_;
}

// The requested endpoint is recorded even when the open fails. The inner scope ends before
// takeOpenResult(), which locks the same non-recursive mutex.
void InMemoryUDPFlow::open(std::optional<HostEndpoint> localEndpoint, FlowCompletion completion) {
    {
        std::lock_guard lock(mutex_);
        openedLocal_ = std::move(localEndpoint);
    }
    std::optional<std::string> error = takeOpenResult();
    if (completion) completion(std::move(error));
}

void InMemoryUDPFlow::readDatagrams(ReadCompletion completion) {
    reads_.read(datagramReader(std::move(completion)));
}

void InMemoryUDPFlow::writeDatagrams(std::vector<Bytes> datagrams,
                                     std::vector<HostEndpoint> endpoints,
                                     FlowCompletion completion) {
    std::optional<std::string> error;
    {
        std::lock_guard lock(mutex_);
        if (writeClosed_ || !opened_) {
            error = "The flow is closed.";
        } else if (datagrams.size() != endpoints.size()) {
            // A mismatch rejects the whole batch: three datagrams with two endpoints store
            // nothing, since pairing goes by position.
            error = "Each datagram needs an endpoint.";
        } else {
            for (std::size_t i = 0; i < datagrams.size(); ++i)
                replies_.push_back({std::move(datagrams[i]), std::move(endpoints[i])});
            changed_.notify_all();
        }
    }
    // The provider may write again or close the flow from its completion, which would deadlock if
    // mutex_ were still held.
    if (completion) completion(std::move(error));
}

// Completes a waiting read with an error during this call. Closing takes precedence over queued
// datagrams, so unread ones are no longer delivered.
void InMemoryUDPFlow::closeRead() {
    reads_.close();
}

void InMemoryUDPFlow::closeWrite() {
    std::lock_guard lock(mutex_);
    writeClosed_ = true;
    changed_.notify_all();
}

// ---- TCP

InMemoryTCPFlow::InMemoryTCPFlow(std::optional<Bytes> auditToken,
                                 std::optional<HostEndpoint> remoteEndpoint)
    : auditToken_(std::move(auditToken)), remoteEndpoint_(std::move(remoteEndpoint)) {}

void InMemoryTCPFlow::sendBytes(Bytes data) {
    // An empty segment would reach the provider as empty bytes without an error, which means that
    // the client closed its side.
    if (!data.empty()) reads_.push(std::move(data));
}

void InMemoryTCPFlow::endInput() {
    reads_.end();
}

Bytes InMemoryTCPFlow::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool InMemoryTCPFlow::waitForBytes(std::size_t count, std::chrono::milliseconds limit) const {
    // Counts bytes, not writes: a write of 2 bytes followed by one of 10 satisfies a count of 12.
    return waitFor(limit, [&] { return received_.size() >= count; });
}

// The local endpoint is ignored here, whereas the UDP flow records it.
void InMemoryTCPFlow::open(std::optional<HostEndpoint>, FlowCompletion completion) {
    std::optional<std::string> error = takeOpenResult();
    if (completion) completion(std::move(error));
}

void InMemoryTCPFlow::readData(ReadCompletion completion) {
    reads_.read(segmentReader(std::move(completion)));
}

void InMemoryTCPFlow::write(Bytes data, FlowCompletion completion) {
    std::optional<std::string> error;
    {
        std::lock_guard lock(mutex_);
        if (writeClosed_ || !opened_) {
            error = "The flow is closed.";
        } else {
            // Writes are joined without boundaries, as in a byte stream, so a test has to find
            // message ends from the data itself.
            received_.insert(received_.end(), data.begin(), data.end());
            changed_.notify_all();
        }
    }
    if (completion) completion(std::move(error));
}

void InMemoryTCPFlow::closeRead() {
    reads_.close();
}

void InMemoryTCPFlow::closeWrite() {
    std::lock_guard lock(mutex_);
    writeClosed_ = true;
    changed_.notify_all();
}

// ---- host

void InMemoryDNSProxyHost::start(DNSProxyProviderBase& provider, FlowCompletion completion) {
    {
        std::lock_guard lock(mutex_);
        // Set before startProxy() so that flows offered while the provider is starting already
        // reach it.
        provider_ = &provider;
    }
    // The callback captures this, so the host must outlive a start that completes later.
    provider.startProxy(
        [this, completion = std::move(completion)](std::optional<std::string> error) {
            if (error) {
                // This lock covers only the reset; it is gone when the completion runs, which may
                // therefore call isStarted() or start() again.
                std::lock_guard lock(mutex_);
                provider_ = nullptr;
            }
            if (completion) completion(std::move(error));
        });
}

void InMemoryDNSProxyHost::stop(int reason) {
    DNSProxyProviderBase* provider;
    {
        std::lock_guard lock(mutex_);
        // Swapping under the lock lets only one of two concurrent stops reach the provider, and
        // flows offered afterwards are refused. stopProxy() gets an empty completion, so stop()
        // does not wait for a provider that finishes later.
        provider = std::exchange(provider_, nullptr);
    }
    // Open flows are left to end on their own, as the platform does.
    if (provider) provider->stopProxy(reason, [] {});
}

std::optional<std::string> InMemoryDNSProxyHost::startProvider(DNSProxyProviderBase& provider) {
    // Stays in place if the provider does not complete in line. The callback refers to this local,
    // so it must not run once startProvider() has returned.
    std::optional<std::string> outcome = std::string("The proxy start didn't complete.");
    start(provider, [&outcome](std::optional<std::string> error) { outcome = std::move(error); });
    return outcome;
}

bool InMemoryDNSProxyHost::isStarted() const {
    std::lock_guard lock(mutex_);
    return provider_ != nullptr;
}

bool InMemoryDNSProxyHost::offerFlow(std::shared_ptr<AppProxyFlow> flow) {
    DNSProxyProviderBase* provider;
    {
        std::lock_guard lock(mutex_);
        // The pointer is copied so that handleNewFlow() runs unlocked. An offer already past this
        // point can still reach the provider after stop(), so the provider must outlive offers in
        // progress.
        provider = provider_;
    }
    // Without a provider the flow is treated like a refused one: both directions are closed, so
    // its reads end with an error and its writes fail.
    if (!provider || !provider->handleNewFlow(flow)) {
        flow->closeRead();
        flow->closeWrite();
        return false;
    }
    return true;
}

std::shared_ptr<InMemoryUDPFlow> InMemoryDNSProxyHost::openUDPFlow(
    std::optional<Bytes> auditToken, std::optional<HostEndpoint> localEndpoint) {
    auto flow = std::make_shared<InMemoryUDPFlow>(std::move(auditToken), std::move(localEndpoint));
    // A null result means that no provider was started or that it refused the flow; the caller
    // gets no handle to the closed flow.
    return offerFlow(flow) ? flow : nullptr;
}

std::shared_ptr<InMemoryTCPFlow> InMemoryDNSProxyHost::openTCPFlow(std::optional<Bytes> auditToken,
                                                                   HostEndpoint remoteEndpoint) {
    auto flow = std::make_shared<InMemoryTCPFlow>(std::move(auditToken), std::move(remoteEndpoint));
    return offerFlow(flow) ? flow : nullptr;
}

}  // namespace velmora
