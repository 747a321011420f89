// The app's commands: each is checked, applied as a whole under the core lock and answered
// with the whole policy. A command that can change the policy ends by stamping and saving it;
// it never marks the policy for the next delta, because its reply carries it.

#include <algorithm>
#include <variant>

#include "filter/core/CommandFunctions.hpp"
#include "filter/core/FirewallCore.hpp"
#include "filter/engine/RuleValidation.hpp"
#include "filter/engine/UntilText.hpp"

namespace velmora {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

std::string lowerCased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

FirewallCore::Applied FirewallCore::apply(const FilterCommand& command, bool copyPolicy) {
    const Date moment = now();  // one reading, before the lock, for every stamp
    std::lock_guard hold(lock);
    CommandOutcome outcome = applyCommand(command, moment);
    Applied applied;
    if (outcome.saved) {
        policy.modified = moment;
        policyChanged();
        applied.ticket = policyStore->save(policy);
    }
    applied.result.ok = outcome.saved ? true : outcome.ok;
    applied.result.message = std::move(outcome.message);
    if (copyPolicy || applied.ticket == 0) applied.result.policy = policy;
    return applied;
}

void FirewallCore::perform(const FilterCommand& command, std::function<void(CommandResult)> reply) {
    Applied applied = apply(command, false);
    if (applied.ticket == 0) {
        reply(std::move(applied.result));
        return;
    }
    // The reply tells the app its change is kept: it leaves once the policy holding the
    // change is on disk and carries that policy (which may hold later changes too). One
    // write serves every change that waited for it, and a waiting reply holds no policy.
    policyStore->whenWritten(
        applied.ticket, [result = std::move(applied.result), reply = std::move(reply)](
                            const std::shared_ptr<const Policy>& written) mutable {
            if (written) result.policy = *written;
            reply(std::move(result));
        });
}

CommandResult FirewallCore::perform(const FilterCommand& command) {
    Applied applied = apply(command, true);
    policyStore->waitUntilWritten(applied.ticket);
    return std::move(applied.result);
}

void FirewallCore::markAppReviewed(const std::string& appKey) {
    auto profile = registry->profiles.find(appKey);
    if (profile != registry->profiles.end()) {
        profile->second.needsReview = false;
        profile->second.reviewed = true;
        registry->dirty = true;
    }
    dirtyApps.insert(appKey);
}

FirewallCore::CommandOutcome FirewallCore::applyCommand(const FilterCommand& command, Date moment) {
    using C = FilterCommand;
    const auto refused = [](std::string message) {
        return CommandOutcome{.ok = false, .message = std::move(message), .saved = false};
    };

    return std::visit(
        Overloaded{
            [&](const C::SetSettings& c) -> CommandOutcome {
                policy.settings = correctedSettings(c.settings, policy.settings, moment);
                return {};
            },
            [&](const C::UpsertRule& c) -> CommandOutcome {
                if (auto problem = validate(c.rule)) return refused(*problem);
                FirewallRule rule = c.rule;
                rule.modified = moment;
                auto same = std::find_if(policy.rules.begin(), policy.rules.end(),
                                         [&](const FirewallRule& r) { return r.id == rule.id; });
                if (same != policy.rules.end()) {
                    *same = std::move(rule);
                } else {
                    policy.rules.push_back(std::move(rule));
                }
                return {};
            },
            [&](const C::DeleteRule& c) -> CommandOutcome {
                std::erase_if(policy.rules, [&](const FirewallRule& r) { return r.id == c.id; });
                return {};
            },
            [&](const C::ReplaceRules& c) -> CommandOutcome {
                for (const auto& rule : c.rules) {
                    if (auto problem = validate(rule)) {
                        return refused("Import refused: " + *problem + " Nothing was changed.");
                    }
                }
                std::vector<FirewallRule> rules;
                for (const auto& rule : policy.rules) {
                    if (rule.provenance == RuleProvenance::builtIn) rules.push_back(rule);
                }
                for (FirewallRule rule : c.rules) {
                    rule.provenance = c.provenance;
                    rule.modified = moment;
                    rules.push_back(std::move(rule));
                }
                policy.rules = std::move(rules);
                return {.message = importMessage(c.rules.size())};
            },
            [&](const C::ResetToDefaults&) -> CommandOutcome {
                policy = Policy::defaults();
                policyChanged();
                dnsDirty = true;
                networkChanged(true);
                return {.message = "Rules and settings are back to their defaults."};
            },
            [&](const C::RestoreConnectivity&) -> CommandOutcome {
                // "Today" is the core's own clock's today, as for every other time it keeps.
                const LocalCalendar calendar{[this] { return now(); },
                                             LocalCalendar::system().localTime};
                const std::string when = untilText(moment, calendar);
                std::size_t count = 0;
                for (auto& rule : policy.rules) {
                    if (!rule.enabled || rule.action == RuleAction::allow) continue;
                    rule.enabled = false;
                    rule.note = "Turned off by Restore connectivity on " + when + ". " + rule.note;
                    rule.modified = moment;
                    ++count;
                }
                auto& settings = policy.settings;
                settings.killSwitch = KillSwitchMode::off;
                settings.lockdown = false;
                settings.lockdownSince = std::nullopt;
                if (settings.newAppMode == NewAppMode::block) {
                    settings.newAppMode = NewAppMode::allowAndNotify;
                }
                policy.dns.enabled = false;
                for (auto& profile : policy.profiles) {
                    profile.killSwitch = std::nullopt;
                    if (profile.newAppMode == NewAppMode::block) profile.newAppMode = std::nullopt;
                    profile.dnsFiltering = std::nullopt;
                }
                dnsDirty = true;
                return {.message = restoreMessage(count)};
            },
            [&](const C::SetAppPermission& c) -> CommandOutcome {
                const RuleDirection direction = c.direction == FlowDirection::inbound
                                                    ? RuleDirection::inbound
                                                    : RuleDirection::outbound;
                std::erase_if(policy.rules, [&](const FirewallRule& r) {
                    return isAppPermissionRule(r, c.appKey, direction);
                });
                if (c.action) {
                    FirewallRule rule;
                    rule.id = UUID::random();
                    rule.appKey = c.appKey;
                    rule.appName = c.appName;
                    rule.appPath = c.appPath;
                    auto profile = registry->profiles.find(c.appKey);
                    if (profile != registry->profiles.end()) {
                        rule.appCDHash = profile->second.identity.cdHash;
                    }
                    rule.direction = direction;
                    rule.remote = RemoteMatch::any();
                    rule.port = PortMatch::any();
                    rule.proto = RuleProtocol::any;
                    rule.action = *c.action;
                    rule.enabled = true;
                    rule.note.clear();
                    rule.provenance = RuleProvenance::user;
                    rule.created = moment;
                    rule.modified = moment;
                    policy.rules.push_back(std::move(rule));
                }
                markAppReviewed(c.appKey);
                return {};
            },
            [&](const C::MarkReviewed& c) -> CommandOutcome {
                markAppReviewed(c.appKey);
                return {};
            },
            [&](const C::TrustChangedApp& c) -> CommandOutcome {
                acceptIdentityChange(c.appKey);
                return {};
            },
            [&](const C::ClearHistory&) -> CommandOutcome {
                events->clear();
                for (auto& [key, profile] : registry->profiles) {
                    profile.connections = 0;
                    profile.blocked = 0;
                    profile.bytesIn = 0;
                    profile.bytesOut = 0;
                    registry->dirty = true;
                    dirtyApps.insert(key);
                }
                for (auto it = live.begin(); it != live.end();) {
                    if (it->second.closedAt) {
                        removedIDs.push_back(it->first);
                        it = live.erase(it);
                    } else {
                        ++it;
                    }
                }
                return {.message = "History deleted from this Mac."};
            },
            [&](const C::VPNHint& c) -> CommandOutcome {
                bridge = VPNBridgeHint{c.state, c.proto, c.server, moment};
                evaluateVPN();
                return {.ok = true, .message = std::nullopt, .saved = false};
            },
            [&](const C::SetDNS& c) -> CommandOutcome {
                DNSSettings dns;
                dns.enabled = c.dns.enabled;
                dns.blockBypass = c.dns.blockBypass;
                dns.categories = knownCategories(c.dns.categories);
                dns.blockList = normalizedDomainEntries(c.dns.blockList);
                dns.allowList = normalizedDomainEntries(c.dns.allowList);
                policy.dns = std::move(dns);
                dnsDirty = true;
                return {};
            },
            [&](const C::SetProfiles& c) -> CommandOutcome {
                policy.profiles = withBuiltInProfiles(c.profiles);
                policy.profilesEnabled = c.profilesEnabled;
                policy.newNetworkProfile =
                    newNetworkProfileFor(c.newNetworkProfile, policy.profiles);
                policyChanged();
                networkChanged(false);
                return {};
            },
            [&](const C::AssignNetwork& c) -> CommandOutcome {
                auto known = std::find_if(policy.networks.begin(), policy.networks.end(),
                                          [&](const KnownNetwork& n) { return n.id == c.id; });
                if (known == policy.networks.end()) {
                    networkChanged(true);
                    return refused("That network isn't known any more.");
                }
                known->profileID = c.profileID;
                known->chosenByUser = true;
                if (c.name && !blank(*c.name)) known->name = *c.name;
                policyChanged();
                networkChanged(true);
                return {};
            },
            [&](const C::ForgetNetwork& c) -> CommandOutcome {
                std::erase_if(policy.networks, [&](const KnownNetwork& n) { return n.id == c.id; });
                policyChanged();
                networkChanged(true);
                return {};
            },
            [&](const C::NetworkHint& c) -> CommandOutcome {
                PhysicalNetwork net;
                net.interfaceName = c.interfaceName;
                net.gatewayIP = c.gatewayIP;
                net.gatewayMAC = lowerCased(c.gatewayMAC);
                net.isWiFi = c.isWiFi;
                networkHint = NetworkHint{std::move(net), moment};
                networkChanged(false);
                return {.ok = true, .message = std::nullopt, .saved = false};
            },
        },
        command.value);
}

}  // namespace velmora
