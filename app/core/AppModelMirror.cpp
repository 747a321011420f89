// The model's mirror of the service and the follow-ups of a refresh: throughput, the VPN and
// network hints, the DNS-proxy sync and the new-app mode chosen during onboarding.
#include "app/core/AppModel.hpp"
#include "app/core/Hints.hpp"

namespace velmora {

// Fetches a snapshot, applies it, syncs the DNS proxy and then applies the mode chosen in
// onboarding. The order matters, because the later steps read the policy that the snapshot
// brought.
void AppModel::refresh(Done done) {
    services_.link->fetchSnapshot(guarded([this, done](std::optional<FilterSnapshot> snapshot) {
        // Without a snapshot the state stays as it was and the follow-ups are skipped, but the
        // caller still continues.
        if (!snapshot) {
            if (done) done();
            return;
        }
        changed(applySnapshot(state_, std::move(*snapshot)));
        setDNSProxy(guarded([this, done] {
            // done does not wait for the reply to the command this may send.
            applyPendingNewAppMode();
            if (done) done();
        }));
    }));
}

void AppModel::apply(const LiveDelta& delta) {
    // The merge also receives the throughput window and the notice slots, so one delta can feed
    // the sampler and the notifier as well as the state.
    changed(mergeDelta(state_, delta, throughput_, services_.notices));
}

void AppModel::sampleThroughput() {
    velmora::sampleThroughput(throughput_, state_.downSeries, state_.upSeries);
    // Reported on every tick, even without traffic, so the graphs keep moving.
    changed(ModelField::throughput);
}

void AppModel::locateVPNApp() {
    std::optional<std::string> found;
    if (services_.findApplication) {
        for (const char* id : kVPNClientIDs) {
            found = services_.findApplication(id);
            // The first hit wins, so the order of the ids is the order of preference.
            if (found) break;
        }
    }
    // Finding nothing also counts as a result: it clears a location stored earlier.
    if (found == state_.velmoraAppURL) return;
    state_.velmoraAppURL = std::move(found);
    changed(ModelField::velmoraAppURL);
}

void AppModel::handleVPNState(const std::string& announcement) {
    auto hint = parseVPNAnnouncement(announcement);
    if (!hint) return;
    sendVPNHint(std::move(hint->state), std::move(hint->proto), std::move(hint->server));
}

void AppModel::sendNetworkHintIfNeeded() {
    if (!state_.connected) return;
    std::optional<PhysicalNetwork> network;
    if (services_.currentNetwork) network = services_.currentNetwork();
    const Date at = now();
    // Only a true result may lead on to the dereferences below, so networkHintDue must require
    // both a network and a gateway MAC.
    if (!networkHintDue(state_.connected, network, lastHint_, lastHintSent_, at)) return;
    lastHint_ = network;
    // The same instant serves the check and the record, and it is stored on sending, not on the
    // reply.
    lastHintSent_ = at;
    sendNetworkHint(*network, *network->gatewayMAC);
}

// Reads the proxy's state, switches it only if it differs from what the policy wants, and reads it
// again. Without an extension manager there is nothing to switch and done runs at once.
void AppModel::setDNSProxy(Done done) {
    if (!services_.extensions) {
        if (done) done();
        return;
    }
    const bool wanted = dnsFilteringWanted(state_.policy);
    services_.extensions->dnsProxyState(guarded([this, wanted, done](ConfigurationState proxy) {
        if (proxy.enabled == wanted) return readDNSProxyState(done);
        services_.extensions->setDNSProxy(
            wanted, guarded([this, wanted, done](std::optional<std::string> failure) {
                if (failure) {
                    showToast(std::string("DNS filtering couldn't be switched ") +
                                  (wanted ? "on" : "off") + ": " + *failure,
                              Tone::danger);
                }
                // Read again even after a failure, so the model shows the state the proxy is
                // really in and not the one requested.
                readDNSProxyState(done);
            }));
    }));
}

void AppModel::readDNSProxyState(Done done) {
    services_.extensions->dnsProxyState(guarded([this, done](ConfigurationState proxy) {
        if (state_.dnsProxyEnabled != proxy.enabled) {
            state_.dnsProxyEnabled = proxy.enabled;
            changed(ModelField::dnsProxyEnabled);
        }
        if (done) done();
    }));
}

void AppModel::applyPendingNewAppMode() {
    PreferenceStore* preferences = services_.preferences;
    if (!preferences) return;
    const auto stored = preferences->stringValue(prefkeys::pendingNewAppMode);
    if (!stored) return;
    const auto mode = fromString<NewAppMode>(*stored);
    if (!mode) return;  // not a mode: left stored, nothing sent
    // The policy already has the chosen mode, so the stored choice is dropped and no command is
    // sent.
    if (state_.policy.settings.newAppMode == *mode) {
        preferences->remove(prefkeys::pendingNewAppMode);
        return;
    }
    state_.policy.settings.newAppMode = *mode;
    changed(ModelField::policy);
    // The choice stays stored until the service has taken it, so a failed send is retried at
    // the next refresh.
    sendSettings(state_.policy.settings, guarded([this, value = *stored](const CommandResult& r) {
        PreferenceStore* prefs = services_.preferences;
        // The value is compared because another choice may have been stored while the command was
        // under way. In that case the reply to the old one leaves the new one for the next
        // refresh.
        if (r.ok && prefs->stringValue(prefkeys::pendingNewAppMode) == value) {
            prefs->remove(prefkeys::pendingNewAppMode);
        }
    }));
}

}  // namespace velmora
