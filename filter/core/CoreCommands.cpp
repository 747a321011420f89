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
    policyStore->whenWritten(applied.ticket,
                             [result = std::move(applied.result), reply = std::move(reply)](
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
    registry->markReviewed(appKey);
    dirtyApps.insert(appKey);
}

FirewallCore::CommandOutcome FirewallCore::refused(std::string message) {
    return CommandOutcome{.ok = false, .message = std::move(message), .saved = false};
}

FirewallCore::CommandOutcome FirewallCore::applyCommand(const FilterCommand& command, Date moment) {
    return std::visit([&](const auto& c) { return execute(c, moment); }, command.value);
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::SetSettings& c,
                                                   Date moment) {
    policy.settings = correctedSettings(c.settings, policy.settings, moment);
    return {};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::UpsertRule& c,
                                                   Date moment) {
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
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::DeleteRule& c, Date) {
    std::erase_if(policy.rules, [&](const FirewallRule& r) { return r.id == c.id; });
    return {};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::ReplaceRules& c,
                                                   Date moment) {
    for (const auto& rule : c.rules) {
        if (auto problem = validate(rule)) {
            return refused("Import refused: " + *problem + " Nothing was changed.");
        }
    }
    std::vector<FirewallRule> rules;
    for (const auto& rule : policy.rules) {
        if (rule.provenance == RuleProvenance::builtIn) rules.push_back(rule);
    }
    // Rules are edited, switched and deleted by id, so two rules with one id (in
    // the list, or one of the list and a kept built-in rule) would act as one.
    if (auto shared = firstSharedRuleID(rules, c.rules)) {
        return refused("Import refused: more than one rule has the id " + *shared +
                       ". Nothing was changed.");
    }
    for (FirewallRule rule : c.rules) {
        rule.provenance = c.provenance;
        rule.modified = moment;
        rules.push_back(std::move(rule));
    }
    policy.rules = std::move(rules);
    return {.message = importMessage(c.rules.size())};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::ResetToDefaults&, Date) {
    policy = Policy::defaults();
    policyChanged();
    dnsDirty = true;
    networkChanged(true);
    return {.message = "Rules and settings are back to their defaults."};
}

FirewallCore::CommandOutcome FirewallCore::execute(const FilterCommand::RestoreConnectivity&,
                                                   Date moment) {
    // "Today" is the core's own clock's today, as for every other time it keeps.
    const LocalCalendar calendar{[this] { return now(); }, LocalCalendar::system().localTime};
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
}

}  // namespace velmora
