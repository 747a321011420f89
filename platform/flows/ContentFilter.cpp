/*
 * Links a filter provider and its host by a pointer on each side to the other. start() sets both
 * before the filter starts, the provider forwards settings and resumed flows to the host while
 * linked, and stop() or a failed start undoes the links. A side clears the other's pointer only if
 * it still names that side, so a newer pairing is left alone.
 */
#include "platform/flows/ContentFilter.hpp"

#include <memory>

namespace velmora {

ContentFilterProvider::~ContentFilterProvider() {
    if (ContentFilterHost* host = host_.exchange(nullptr)) {
        // A failed compare_exchange_strong() overwrites its first argument, which therefore has to
        // be a local copy.
        ContentFilterProvider* self = this;
        host->provider_.compare_exchange_strong(self, nullptr);
    }
}

void ContentFilterProvider::apply(const FilterSettings& settings, FilterCompletion completion) {
    ContentFilterHost* host = host_.load();
    if (!host) {
        if (completion) completion(std::string("The content filter isn't running."));
        return;
    }
    host->applySettings(settings, std::move(completion));
}

void ContentFilterProvider::resumeFlow(const FilterFlow& flow,
                                       const FilterNewFlowVerdict& verdict) {
    // A pause does not resume a flow, so it is not forwarded.
    if (verdict.kind == FilterNewFlowVerdict::Kind::pause) return;
    if (ContentFilterHost* host = host_.load()) host->resume(flow, verdict);
}

ContentFilterHost::~ContentFilterHost() = default;

void ContentFilterHost::start(ContentFilterProvider& provider, FilterCompletion completion) {
    provider_.store(&provider);
    provider.host_.store(this);
    auto done = std::make_shared<FilterCompletion>(std::move(completion));
    provider.startFilter([this, &provider, done](std::optional<std::string> error) {
        if (error) {
            // The links are undone before the completion reports the error.
            teardown();
            ContentFilterHost* self = this;
            provider.host_.compare_exchange_strong(self, nullptr);
            ContentFilterProvider* started = &provider;
            provider_.compare_exchange_strong(started, nullptr);
        }
        if (*done) (*done)(std::move(error));
    });
}

void ContentFilterHost::stop(int reason) {
    ContentFilterProvider* provider = provider_.load();
    if (!provider) return;
    provider->stopFilter(reason, [] {});
    teardown();
    // Comes last, so the links still stand during stopFilter() and teardown(); afterwards another
    // stop() finds no provider and returns early.
    detach();
}

void ContentFilterHost::detach() {
    if (ContentFilterProvider* provider = provider_.exchange(nullptr)) {
        ContentFilterHost* self = this;
        provider->host_.compare_exchange_strong(self, nullptr);
    }
}

}  // namespace velmora
