// The model's start-up and the life of its connection to the filtering service.
#include "app/core/AppModel.hpp"

namespace velmora {
namespace {

// Leaves the first connection attempt time to succeed, in which case the status is simply running
// and the filter is not read.
constexpr double kStatusDelaySeconds = 1.5;
constexpr double kReconnectSeconds = 3.0;
constexpr double kSampleSeconds = 1.0;
constexpr double kNetworkHintSeconds = 20.0;

using Kind = ExtensionStatus::Kind;

}  // namespace

// A second call does nothing, so callbacks and timers are set up once. The callbacks must be in
// place before activation and connection begin, or early events would be missed.
void AppModel::start() {
    if (started_) return;
    started_ = true;

    FilterLinkCallbacks callbacks;
    callbacks.onConnected = guarded([this](const std::string&) { handleConnected(); });
    callbacks.onDisconnected = guarded([this] { handleDisconnected(); });
    callbacks.onDelta = guarded([this](const LiveDelta& delta) { apply(delta); });
    // Captures a copy of the slot instead of the model, so this callback needs no guard.
    callbacks.onPrompt = [show = services_.prompts.show](const PromptRequest& request) {
        if (show) show(request);
    };
    callbacks.onDismissPrompt = [dismiss = services_.prompts.dismiss](const UUID& id) {
        if (dismiss) dismiss(id);
    };
    services_.link->setCallbacks(std::move(callbacks));
    if (ExtensionManager* manager = services_.extensions) {
        manager->onStatus = guarded([this](const ExtensionStatus& s) { setExtStatus(s); });
        manager->onActivated = guarded([this](bool user) { activationFinished(user); });
        manager->onDeactivated = guarded([this] { deactivationFinished(); });
    }

    // Before onboarding is done nothing is activated. Afterwards activation is requested only from
    // the install location, with false marking it as not started by the user.
    if (state_.onboarded) {
        if (services_.runsFromInstallLocation) {
            if (services_.extensions) services_.extensions->activate(false);
        } else {
            setExtStatus(ExtensionStatus::of(Kind::notInApplications));
        }
    }
    services_.mainQueue->asyncAfter(kStatusDelaySeconds,
                                    guarded([this] { refreshExtensionStatus(); }));
    services_.link->connect();
    // The first tick comes after a full interval, as connect has just been called. The timer is
    // kept in a member so that it lives as long as the model.
    retryTimer_ = services_.mainQueue->timer(kReconnectSeconds, kReconnectSeconds,
                                             guarded([this] { reconnectTick(); }));
    sampleTimer_ = services_.mainQueue->timer(kSampleSeconds, kSampleSeconds,
                                              guarded([this] { sampleThroughput(); }));
    locateVPNApp();
    if (services_.vpnState) {
        services_.vpnState->start(
            guarded([this](const std::string& text) { handleVPNState(text); }));
    }
    if (services_.startNotifier) services_.startNotifier();
    if (services_.startBlocklistUpdater) services_.startBlocklistUpdater();
    networkTimer_ = services_.mainQueue->timer(kNetworkHintSeconds, kNetworkHintSeconds,
                                               guarded([this] { sendNetworkHintIfNeeded(); }));
}

// Works out the status from the strongest evidence down: a live connection, then the install
// location, then a step in progress, and last the filter's configuration. While the model lives,
// done is called on every path.
void AppModel::refreshExtensionStatus(Done done) {
    if (state_.connected) {
        setExtStatus(ExtensionStatus::of(Kind::running));
        if (done) done();
        return;
    }
    if (!services_.runsFromInstallLocation && state_.onboarded) {
        setExtStatus(ExtensionStatus::of(Kind::notInApplications));
        if (done) done();
        return;
    }
    const Kind kind = state_.extStatus.kind;
    // These states describe installation steps still under way. Reading the filter now could
    // replace them with notInstalled or filterDisabled, so they are kept.
    if (kind == Kind::installing || kind == Kind::needsApproval ||
        kind == Kind::needsFilterPermission || !services_.extensions) {
        if (done) done();
        return;
    }
    services_.extensions->filterState(guarded([this, done](ConfigurationState filter) {
        if (state_.connected) {
            // The connection came up while the state was read: it is running, not unreachable.
            setExtStatus(ExtensionStatus::of(Kind::running));
        } else if (!filter.configured) {
            setExtStatus(ExtensionStatus::of(Kind::notInstalled));
        } else if (!filter.enabled) {
            setExtStatus(ExtensionStatus::of(Kind::filterDisabled));
        } else if (state_.extStatus.kind != Kind::failed) {
            // The filter is configured and enabled, yet there is no connection. An earlier failed
            // status stays, so that its cause is not covered by the more general unreachable.
            setExtStatus(ExtensionStatus::of(Kind::unreachable));
        }
        if (done) done();
    }));
}

void AppModel::reconnectTick() {
    if (state_.connected) return;
    // Before onboarding, retries happen only if the status is unreachable, which means an enabled
    // filter was found without a connection.
    if (!state_.onboarded && state_.extStatus.kind != Kind::unreachable) return;
    services_.link->connect();
    refreshExtensionStatus();
}

// An activation that the user did not start only needs the connection. One that the user started
// must also enable the filter first.
void AppModel::activationFinished(bool userInitiated) {
    if (!userInitiated) {
        if (state_.connected) {
            setExtStatus(ExtensionStatus::of(Kind::running));
        } else {
            services_.link->connect();
        }
        return;
    }
    services_.extensions->enableFilter(guarded([this](ExtensionStatus status) {
        // The connection may have changed while the filter was being enabled, so it is checked
        // here and not before the call. A live connection outranks the reported status.
        if (!state_.connected) setExtStatus(std::move(status));
        if (!state_.connected) {
            // The connection's refresh syncs the DNS proxy.
            services_.link->connect();
        } else {
            setExtStatus(ExtensionStatus::of(Kind::running));
            // Still connected (the service ran on behind a disabled filter): no refresh will
            // follow, so the proxy switched off with the filter comes back here, once.
            setDNSProxy();
        }
    }));
}

void AppModel::deactivationFinished() {
    // Marks the connection as down without waiting for the link to report it. If that report
    // follows, this part of it has no further effect.
    setConnected(false);
    setExtStatus(ExtensionStatus::of(Kind::notInstalled));
}

void AppModel::handleConnected() {
    setConnected(true);
    setExtStatus(ExtensionStatus::of(Kind::running));
    // Forgets the network announced over the previous connection, so the next check does not
    // compare against it.
    lastHint_.reset();
    // The hint and the list check wait for the refresh, because the updater reads the policy and
    // the installed lists from this model. They also run when no snapshot came, since refresh
    // still calls back.
    refresh(guarded([this] {
        sendNetworkHintIfNeeded();
        if (services_.checkBlocklists) services_.checkBlocklists(false, [] {});
    }));
}

void AppModel::handleDisconnected() {
    // Must come before the status refresh, which would otherwise see a connection and report
    // running.
    setConnected(false);
    if (services_.prompts.dropAll) services_.prompts.dropAll();
    refreshExtensionStatus();
}

}  // namespace velmora
