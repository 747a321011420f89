/*
 * Plays the platform's side of the content filter in memory. An injected flow goes straight to the
 * provider; if the verdict is a pause, the flow waits in paused_ until resume() turns it into a
 * recorded resumption. deciding_ covers the time in between, while the provider is still working
 * on its verdict. One mutex guards all this state and is released before provider code or a
 * completion runs.
 */
#include "platform/flows/inmemory/InMemoryContentFilter.hpp"

namespace velmora {

InMemoryContentFilterHost::~InMemoryContentFilterHost() {
    detach();
}

std::optional<std::string> InMemoryContentFilterHost::startProvider(
    ContentFilterProvider& provider) {
    // Preset to an error so that a start that never completes is not taken for success. The
    // callback writes to this local by reference, so it must not run after startProvider() has
    // returned.
    std::optional<std::string> outcome = std::string("The filter start didn't complete.");
    start(provider, [&outcome](std::optional<std::string> error) { outcome = std::move(error); });
    return outcome;
}

void InMemoryContentFilterHost::failApplyWith(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    applyError_ = std::move(error);
}

FilterNewFlowVerdict InMemoryContentFilterHost::injectFlow(const FilterFlow& flow) {
    ContentFilterProvider* started = provider();
    if (!started) return FilterNewFlowVerdict::allow();
    {
        std::lock_guard lock(mutex_);
        // Adds an empty entry before the provider sees the flow, so that resume() can recognise a
        // flow whose verdict is still on its way.
        deciding_[flow.identifier];
    }
    FilterNewFlowVerdict verdict = started->handleNewFlow(flow);
    std::lock_guard lock(mutex_);
    std::optional<FilterNewFlowVerdict> early;
    if (auto it = deciding_.find(flow.identifier); it != deciding_.end()) {
        early = std::move(it->second);
        deciding_.erase(it);
    }
    // For an allow or drop verdict an early resumption is discarded, as the flow was never paused.
    if (verdict.kind == FilterNewFlowVerdict::Kind::pause) {
        // The provider may resume a flow before its pause is back here (an answer from another
        // thread): the flow is then paused and resumed at once.
        if (early) {
            resumptions_.push_back({flow, *early});
        } else {
            paused_[flow.identifier] = flow;
        }
    }
    return verdict;
}

void InMemoryContentFilterHost::injectReport(const FilterReport& report) {
    if (ContentFilterProvider* started = provider()) started->handleReport(report);
}

std::vector<FilterSettings> InMemoryContentFilterHost::appliedSettings() const {
    std::lock_guard lock(mutex_);
    return applied_;
}

std::vector<InMemoryContentFilterHost::Resumption> InMemoryContentFilterHost::resumptions() const {
    std::lock_guard lock(mutex_);
    return resumptions_;
}

bool InMemoryContentFilterHost::isPaused(const FlowIdentifier& id) const {
    std::lock_guard lock(mutex_);
    return paused_.count(id) != 0;
}

std::size_t InMemoryContentFilterHost::pausedCount() const {
    std::lock_guard lock(mutex_);
    return paused_.size();
}

void InMemoryContentFilterHost::applySettings(const FilterSettings& settings,
                                              FilterCompletion completion) {
    std::optional<std::string> error;
    {
        std::lock_guard lock(mutex_);
        error = applyError_;
        if (!error) applied_.push_back(settings);
    }
    // Runs after the lock is released, so the completion may call appliedSettings() or apply again
    // without deadlock.
    if (completion) completion(std::move(error));
}

void InMemoryContentFilterHost::resume(const FilterFlow& flow,
                                       const FilterNewFlowVerdict& verdict) {
    std::lock_guard lock(mutex_);
    // Only a paused flow can be resumed, and only once, as on the platform; one still being
    // decided keeps its first resumption for when its pause comes back.
    if (paused_.erase(flow.identifier) != 0) {
        // erase() has already removed the flow, so a second resume() finds it in neither map and
        // does nothing.
        resumptions_.push_back({flow, verdict});
        return;
    }
    auto deciding = deciding_.find(flow.identifier);
    if (deciding != deciding_.end() && !deciding->second) deciding->second = verdict;
}

// The applied settings and the resumptions are kept, so a test can still examine them after the
// stop.
void InMemoryContentFilterHost::teardown() {
    std::lock_guard lock(mutex_);
    paused_.clear();  // held flows pass unfiltered once the filter is off
    deciding_.clear();
}

// remoteHostname stays unset. With the default argument the token is present but empty, which
// FilterFlow defines as traffic with no local socket.
FilterFlow makeTestSocketFlow(const std::string& remoteHost, const std::string& remotePort,
                              Bytes auditToken) {
    FilterFlow flow;
    flow.identifier = FlowIdentifier::random();
    flow.auditToken = std::move(auditToken);
    flow.remoteEndpoint = HostEndpoint{remoteHost, remotePort};
    flow.localEndpoint = HostEndpoint{"192.0.2.10", "50000"};
    flow.socketProtocol = kSocketProtocolTCP;
    flow.direction = FlowSocketDirection::outbound;
    return flow;
}

}  // namespace velmora
