// The command channel, the toast, and the named senders of the screens.
#include "app/core/AppModel.hpp"
#include "app/core/ModelLabels.hpp"

namespace velmora {
namespace {

// Shown when a failed command brings no message of its own.
constexpr const char* kGenericFailure = "That didn't work.";

}  // namespace

// The common path of the commands in this class. The reply is handled in a fixed order: policy,
// toast, then the caller's callback. If the model is gone when the reply arrives, none of it runs,
// including done.
void AppModel::send(FilterCommand command, bool quiet, ResultDone done) {
    services_.link->perform(command, guarded([this, quiet, done](CommandResult result) {
        // A policy in the reply replaces the local one whether or not the command succeeded. It
        // comes first so that the callback already works with the new policy.
        if (result.policy) {
            state_.policy = *result.policy;
            changed(ModelField::policy);
        }
        // Failures get a toast even for quiet commands; quiet silences only the success message
        // below.
        if (!result.ok) {
            showToast(result.message ? *result.message : std::string(kGenericFailure),
                      Tone::danger);
        } else if (result.message && !quiet) {
            showToast(*result.message, Tone::secure);
        }
        // Runs last, so a toast shown from the callback replaces the one shown above.
        if (done) done(result);
    }));
}

// Only one toast exists at a time, and a new one replaces it at once. The random id ties each
// delayed removal to its own toast.
void AppModel::showToast(std::string message, Tone tone) {
    Toast toast{UUID::random(), std::move(message), tone};
    const UUID id = toast.id;
    state_.toast = std::move(toast);
    changed(ModelField::toast);
    services_.mainQueue->asyncAfter(kToastLifetimeSeconds, guarded([this, id] {
        // If toast A is replaced by B before its time is up, A's removal finds B's id here and
        // leaves B alone. B then stays for its full lifetime.
        if (state_.toast && state_.toast->id == id) {
            state_.toast.reset();
            changed(ModelField::toast);
        }
    }));
}

void AppModel::sendSettings(FirewallSettings settings, ResultDone done) {
    // Sent quietly, because the changed setting is itself the visible result; a failure still gets
    // a toast.
    send(FilterCommand{FilterCommand::SetSettings{std::move(settings)}}, true, std::move(done));
}

void AppModel::pauseAppRules(std::optional<double> seconds) {
    FirewallSettings settings = state_.policy.settings;
    // With 300 the pause ends five minutes from now; with no value it runs until the distant
    // future, which means until resumed.
    settings.rulesPausedUntil = seconds ? now() + *seconds : Date::distantFuture();
    // The local policy changes before the command is sent, so the screens react without waiting. A
    // policy in the reply then overwrites this one.
    state_.policy.settings = settings;
    changed(ModelField::policy);
    sendSettings(std::move(settings));
}

void AppModel::resumeAppRules() {
    FirewallSettings settings = state_.policy.settings;
    // The pause ends by clearing the date, which also removes the distant-future value of an
    // open-ended pause.
    settings.rulesPausedUntil.reset();
    state_.policy.settings = settings;
    changed(ModelField::policy);
    sendSettings(std::move(settings));
}

void AppModel::setLockdown(bool on) {
    // Works on a full copy of the settings, since the command carries the whole set and not just
    // the lockdown flag.
    FirewallSettings settings = state_.policy.settings;
    settings.lockdown = on;
    state_.policy.settings = settings;
    changed(ModelField::policy);
    sendSettings(std::move(settings));
}

void AppModel::setAppPermission(const std::string& appKey, FlowDirection direction,
                                std::optional<RuleAction> action) {
    // The command needs a name and path besides the key. They come from the app's profile if there
    // is one, else from a connection of the same app; if neither exists, "App" and an empty path
    // are sent.
    std::string name = "App";
    std::string path;
    if (auto profile = state_.apps.find(appKey); profile != state_.apps.end()) {
        name = profile->second.identity.displayName;
        path = profile->second.identity.path;
    } else {
        for (const auto& [id, record] : state_.connections) {
            if (record.appKey == appKey) {
                name = record.appName;
                path = record.appPath;
                // The first matching record is enough, as only its name and path are used.
                break;
            }
        }
    }
    send(FilterCommand{FilterCommand::SetAppPermission{appKey, std::move(name), std::move(path),
                                                       direction, action}},
         true);
}

// Finds the permission that covers the app as a whole in one direction. The first matching rule in
// policy order decides, and no value means that there is no such rule.
std::optional<RuleAction> AppModel::appRuleAction(const std::string& appKey,
                                                  FlowDirection direction) const {
    const RuleDirection wanted =
        direction == FlowDirection::inbound ? RuleDirection::inbound : RuleDirection::outbound;
    for (const FirewallRule& rule : state_.policy.rules) {
        // Narrower rules must not pass for a general permission. A rule limited to one port, one
        // remote or one protocol is skipped, and so is a disabled rule or one with an expiry.
        if (rule.enabled && !rule.expires && rule.appKey == appKey && rule.direction == wanted &&
            rule.remote == RemoteMatch::any() && rule.port == PortMatch::any() &&
            rule.proto == RuleProtocol::any) {
            return rule.action;
        }
    }
    return std::nullopt;
}

// Shared by the block and allow senders, which differ only in the action and the first word of the
// toast.
void AppModel::sendDestinationRule(const ConnectionRecord& record, RuleAction action) {
    FirewallRule rule = destinationRule(record.appKey, record.appName, record.appPath,
                                        record.direction, destinationOf(record), action, now());
    // The text is built before the rule is moved into the command, because it reads rule.remote.
    // Blocking for an app named Mail gives "Blocked Mail", an arrow and the destination's label.
    std::string toast = std::string(action == RuleAction::block ? "Blocked " : "Allowed ") +
                        record.appName + " \u2192 " + destinationLabel(rule.remote);
    // Quiet, so that a success message from the service does not compete with the toast below. The
    // lambda needs no guard of its own, since send calls it only from within its guarded reply.
    send(FilterCommand{FilterCommand::UpsertRule{std::move(rule)}}, true,
         [this, toast = std::move(toast)](const CommandResult& result) {
             // A refused rule keeps the failure's own toast.
             if (result.ok) showToast(toast, Tone::secure);
         });
}

void AppModel::blockDestination(const ConnectionRecord& record) {
    sendDestinationRule(record, RuleAction::block);
}

void AppModel::allowDestination(const ConnectionRecord& record) {
    sendDestinationRule(record, RuleAction::allow);
}

void AppModel::assignNetwork(std::string id, std::string profileID,
                             std::optional<std::string> name, ResultDone done) {
    send(FilterCommand{FilterCommand::AssignNetwork{std::move(id), std::move(profileID),
                                                    std::move(name)}},
         true, std::move(done));
}

void AppModel::forgetNetwork(std::string id, ResultDone done) {
    send(FilterCommand{FilterCommand::ForgetNetwork{std::move(id)}}, true, std::move(done));
}

void AppModel::sendVPNHint(std::string state, std::optional<std::string> proto,
                           std::optional<std::string> server, ResultDone done) {
    send(FilterCommand{FilterCommand::VPNHint{std::move(state), std::move(proto),
                                              std::move(server)}},
         true, std::move(done));
}

void AppModel::sendNetworkHint(const PhysicalNetwork& network, std::string gatewayMAC,
                               ResultDone done) {
    // The MAC comes as a separate argument because the network holds it as an optional, which the
    // caller has already unwrapped.
    send(FilterCommand{FilterCommand::NetworkHint{network.gatewayIP, std::move(gatewayMAC),
                                                  network.interfaceName, network.isWiFi}},
         true, std::move(done));
}

// Runs three steps in sequence: send the settings, bring the DNS proxy in line, then check the
// lists if asked. Each step starts from the callback of the one before.
void AppModel::setDNS(DNSSettings dns, bool updateLists, Done done) {
    // The result is not examined: the proxy sync goes by the policy held at that moment, and send
    // has already reported a failure.
    send(FilterCommand{FilterCommand::SetDNS{std::move(dns)}}, true,
         guarded([this, updateLists, done](const CommandResult&) {
             setDNSProxy(guarded([this, updateLists, done] {
                 if (updateLists && services_.checkBlocklists) {
                     // The check is forced, and done is handed on to it, so it must not be called
                     // here as well. An empty function stands in for a missing callback, so the
                     // slot receives something callable.
                     services_.checkBlocklists(true, done ? done : [] {});
                 } else if (done) {
                     done();
                 }
             }));
         }));
}

void AppModel::updateProfiles(std::optional<std::vector<NetworkProfile>> profiles,
                              std::optional<bool> enabled,
                              std::optional<std::string> newNetworkProfile, Done done) {
    // A reference, so the assignments below change the model's own policy. Arguments without a
    // value leave their field as it is: passing only enabled = true keeps the profiles and the
    // choice for new networks.
    Policy& policy = state_.policy;
    if (profiles) policy.profiles = std::move(*profiles);
    if (enabled) policy.profilesEnabled = *enabled;
    if (newNetworkProfile) policy.newNetworkProfile = std::move(*newNetworkProfile);
    changed(ModelField::policy);
    // The command carries all three values, read after the merge, so the fields the caller left
    // out go along with their current values. Whether DNS filtering is wanted is judged from the
    // whole policy, hence the proxy sync after the reply.
    send(FilterCommand{FilterCommand::SetProfiles{policy.profiles, policy.profilesEnabled,
                                                  policy.newNetworkProfile}},
         true, guarded([this, done](const CommandResult&) { setDNSProxy(done); }));
}

void AppModel::openVPNApp() {
    // A located app takes precedence over the download page. If it is known but no opener is set,
    // nothing happens; the page is not used as a second choice.
    if (state_.velmoraAppURL) {
        if (services_.openApplication) services_.openApplication(*state_.velmoraAppURL);
    } else if (services_.openURL) {
        services_.openURL(services_.downloadPage);
    }
}

void AppModel::upsertRule(FirewallRule rule, ResultDone done) {
    send(FilterCommand{FilterCommand::UpsertRule{std::move(rule)}}, true, std::move(done));
}

void AppModel::deleteRule(UUID id, ResultDone done) {
    send(FilterCommand{FilterCommand::DeleteRule{id}}, true, std::move(done));
}

void AppModel::markReviewed(std::string appKey, ResultDone done) {
    send(FilterCommand{FilterCommand::MarkReviewed{std::move(appKey)}}, true, std::move(done));
}

void AppModel::trustChangedApp(std::string appKey, ResultDone done) {
    // Not quiet: the service's success message, if it sends one, appears as a toast. The senders
    // below do the same, unlike the rule edits above.
    send(FilterCommand{FilterCommand::TrustChangedApp{std::move(appKey)}}, false,
         std::move(done));
}

void AppModel::replaceRules(std::vector<FirewallRule> rules, RuleProvenance provenance,
                            ResultDone done) {
    send(FilterCommand{FilterCommand::ReplaceRules{std::move(rules), provenance}}, false,
         std::move(done));
}

void AppModel::resetToDefaults(ResultDone done) {
    send(FilterCommand{FilterCommand::ResetToDefaults{}}, false, std::move(done));
}

void AppModel::restoreConnectivity(ResultDone done) {
    send(FilterCommand{FilterCommand::RestoreConnectivity{}}, false, std::move(done));
}

void AppModel::clearHistory(ResultDone done) {
    send(FilterCommand{FilterCommand::ClearHistory{}}, false, std::move(done));
}

}  // namespace velmora
