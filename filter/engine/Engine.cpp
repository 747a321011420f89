/*
 * Turns the facts of one flow and the current context into a decision through a fixed ladder of
 * tests, where the first that applies returns. Both decide() overloads run the same early steps,
 * then look for a matching rule, and fall back to the signer and the new-app mode when none
 * matches. They differ in how they find rules: one filters and sorts the policy's list during the
 * call, the other queries a PreparedPolicy and takes texts made beforehand. The order of the tests
 * is the precedence between settings, so moving one changes which setting wins.
 */
#include "filter/engine/Engine.hpp"

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "filter/engine/DNSBypass.hpp"
#include "filter/engine/EssentialServices.hpp"
#include "filter/engine/FlowNames.hpp"
#include "filter/engine/RuleMatching.hpp"
#include "filter/engine/UntilText.hpp"
#include "model/PlatformWording.hpp"

namespace velmora {
namespace {

// The parts one after another, in a text sized once (a decision's reason is made for every
// flow).
std::string joined(std::initializer_list<std::string_view> parts) {
    // Sizes are summed first so that the copy loop writes into one allocation: "Temporary rule",
    // "", ": ", "X" and "." give 14 + 0 + 2 + 1 + 1 = 18 bytes. The parts are views, so their
    // texts must live until this returns.
    std::size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    std::string text(size, '\0');
    char* at = text.data();
    for (std::string_view part : parts) {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    return text;
}

// For decisions that rest on no rule and need no review; the steps that name a rule or flag the
// app fill in Decision themselves.
Decision make(RuleAction action, std::string reason, DecisionStage stage) {
    return Decision{action, std::move(reason), std::nullopt, stage, false};
}

// Multicast counts as local, so the kill switch's LAN allowance and a profile's local-network
// switch cover it too. An unknown scope is not local and gets neither.
bool isLocal(NetScope scope) {
    return scope == NetScope::localNetwork || scope == NetScope::multicast;
}

// Steps 1 to 8: everything that is decided before the rules.
std::optional<Decision> decideBeforeRules(const FlowNames& names, const EngineContext& context) {
    const FlowFacts& facts = names.facts();
    const FirewallSettings& settings = context.policy.settings;
    const AppIdentity& identity = facts.identity;

    // Comes ahead of lockdown and the kill switch, which would otherwise cut programs on the same
    // machine off from each other.
    if (facts.scope == NetScope::loopback) {
        // A static local is worded on first use; later flows copy the finished text.
        static const std::string loopback =
            linuxWording("Traffic to this Mac itself (loopback) never leaves the computer.");
        return make(RuleAction::allow, loopback, DecisionStage::essential);
    }
    if (identity.isVendorSigned()) {
        return make(RuleAction::allow,
                    "VelmoraVPN is always allowed so the VPN can connect. Its VelmoraVPN code "
                    "signature was verified.",
                    DecisionStage::essential);
    }
    // Remembers an entry that is not allowed outright. Lockdown still blocks such a service, and
    // the kill switch step below is where the entry counts.
    std::optional<EssentialServices::Entry> captivePortal;
    // The signer is tested before the identifier is looked up, so a listed identifier under
    // another signer earns no exemption. This holds for the "deb:" entries as well.
    if (identity.signer == SignerKind::apple) {
        std::optional<std::string_view> signingID;
        if (identity.signingID) signingID = *identity.signingID;
        if (const auto entry = EssentialServices::entry(signingID)) {
            if (entry->killSwitchSafe) {
                static const std::string essential = linuxWording(
                    " is an essential Apple network service, so it's always allowed "
                    "(VelmoraVPN needs it to connect).");
                return make(RuleAction::allow, std::string(entry->label) + essential,
                            DecisionStage::essential);
            }
            captivePortal = entry;
        }
    }

    if (settings.lockdown) {
        return make(RuleAction::block,
                    "Lockdown is on. Only VelmoraVPN and essential system services can connect.",
                    DecisionStage::lockdown);
    }

    const bool local = isLocal(facts.scope);
    // With the tunnel up the whole block is skipped, whatever the mode.
    if (settings.killSwitch != KillSwitchMode::off && !context.tunnelUp) {
        const bool vpnOnly = settings.killSwitch == KillSwitchMode::vpnOnly;
        // Strict mode ignores this allowance as well as the LAN one, since both require vpnOnly.
        if (captivePortal && vpnOnly && settings.killSwitchAllowsCaptivePortal) {
            return make(RuleAction::allow,
                        "Captive portal sign-in is allowed while VelmoraVPN isn't connected "
                        "(Kill switch settings).",
                        DecisionStage::killSwitch);
        }
        // Local traffic under vpnOnly with the LAN allowance on is not allowed here, just not
        // blocked: it falls through, and the profile, the rules or the new-app mode may still
        // block it. Strict mode, or the allowance off, blocks it with the local wording.
        if (!(vpnOnly && local && settings.killSwitchAllowsLAN)) {
            if (local) {
                return make(
                    RuleAction::block,
                    std::string("VelmoraVPN isn't connected and the kill switch is "
                                "blocking local network traffic too (") +
                        (settings.killSwitch == KillSwitchMode::strict ? "Strict" : "VPN only") +
                        ").",
                    DecisionStage::killSwitch);
            }
            return make(RuleAction::block,
                        "VelmoraVPN isn't connected. The kill switch blocks internet traffic "
                        "outside the tunnel.",
                        DecisionStage::killSwitch);
        }
    }

    if (const auto& profile = context.profile) {
        const bool inbound = facts.direction == FlowDirection::inbound;
        if (inbound && profile->inbound == InboundPolicy::blockAll) {
            return make(
                RuleAction::block,
                "The " + profile->name + " network profile blocks all incoming connections.",
                DecisionStage::profile);
        }
        // A connection from the local network passes this test but is not yet allowed; the later
        // steps still judge it.
        if (inbound && profile->inbound == InboundPolicy::localOnly &&
            facts.scope == NetScope::internet) {
            return make(RuleAction::block,
                        "The " + profile->name +
                            " network profile only lets devices on this network connect in.",
                        DecisionStage::profile);
        }
        // Outbound only: incoming local connections are governed by the profile's inbound policy
        // above.
        if (!inbound && local && !profile->allowLocalNetwork) {
            return make(RuleAction::block,
                        "The " + profile->name +
                            " network profile blocks connections to other devices on this network.",
                        DecisionStage::profile);
        }
    }

    // Runs before the pause test, so pausing the app rules does not lift DNS-bypass blocking.
    if (context.blockDNSBypass && facts.direction == FlowDirection::outbound &&
        facts.scope == NetScope::internet) {
        if (auto reason = dnsBypassReason(names)) {
            return make(RuleAction::block, std::move(*reason), DecisionStage::dnsBypass);
        }
    }

    // The end is exclusive: a pause until 12:00 no longer applies when now is 12:00. While it
    // lasts, block rules, the identity-change hold and the new-app mode are all skipped, but the
    // steps above still apply. Date::distantFuture() stands for a pause without an end and gets
    // its own wording.
    if (settings.rulesPausedUntil && *settings.rulesPausedUntil > context.now) {
        const Date until = *settings.rulesPausedUntil;
        return make(RuleAction::allow,
                    "App rules are paused " +
                        (until == Date::distantFuture() ? std::string("until you turn them back on")
                                                        : "until " + untilText(until)) +
                        ".",
                    DecisionStage::paused);
    }
    // No early step decided, so the caller goes on to the rules.
    return std::nullopt;
}

// Steps 12 and 13: what decides an app without a matching rule.
Decision decideWithoutRule(const FlowFacts& facts, const EngineContext& context) {
    const FirewallSettings& settings = context.policy.settings;
    const SignerKind signer = facts.identity.signer;
    // Independent of trustAppleSoftware and of the new-app mode, unlike the test that follows.
    if (signer == SignerKind::kernel) {
        static const std::string kernel =
            linuxWording("macOS itself opened this connection, with no app attached.");
        return make(RuleAction::allow, kernel, DecisionStage::appleTrust);
    }
    // With the setting off, Apple software is treated like any other app and reaches the new-app
    // mode.
    if (signer == SignerKind::apple && settings.trustAppleSoftware) {
        static const std::string trusted = linuxWording(
            "Apple software is trusted (Settings \u203A Firewall \u203A Trust Apple software).");
        return make(RuleAction::allow, trusted, DecisionStage::appleTrust);
    }
    // The decision is made in place: the reason is the one text a new app's decision builds.
    auto newApp = [&](RuleAction action, std::string_view rest) {
        return Decision{action, joined({facts.identity.displayName, rest}), std::nullopt,
                        DecisionStage::newApp, true};
    };
    // All three modes flag the app for review, even when the flow is blocked.
    switch (settings.newAppMode) {
        case NewAppMode::allowAndNotify:
            return newApp(RuleAction::allow,
                          " has no rule yet. New apps are allowed and flagged for your review.");
        case NewAppMode::ask:
            return newApp(RuleAction::ask, " has no rule yet, so you were asked.");
        case NewAppMode::block:
            return newApp(RuleAction::block,
                          " has no rule yet. New apps are blocked until you allow them.");
    }
    Decision unknownMode;  // a mode outside the three, which no stored policy holds
    unknownMode.markForReview = true;
    return unknownMode;
}

Decision temporaryRuleDecision(RuleAction action, const UUID& id, std::optional<Date> expires,
                               const std::string& summary) {
    // Without an expiry the phrase is empty and the text reads "Temporary rule: ...".
    std::string until = expires ? " until " + untilText(*expires) : std::string();
    std::string reason = joined({"Temporary rule", until, ": ", summary, "."});
    return Decision{action, std::move(reason), id, DecisionStage::temporaryRule, false};
}

Decision ruleDecision(RuleAction action, const UUID& id, std::string reason) {
    return Decision{action, std::move(reason), id, DecisionStage::rule, false};
}

// Carries the block rule's ID although the stage is identityChanged, and flags the app because its
// changed identity is still unreviewed.
Decision identityBlockDecision(const FlowFacts& facts, const UUID& id, const std::string& summary) {
    return Decision{RuleAction::block,
                    joined({facts.identity.displayName,
                            " has changed since you made its rules, and your block rule still "
                            "applies: ",
                            summary, "."}),
                    id, DecisionStage::identityChanged, true};
}

// No rule ID, because no single rule led to the question.
Decision identityAskDecision(const FlowFacts& facts) {
    return Decision{RuleAction::ask,
                    facts.identity.displayName +
                        " has changed since you made its rules (different signature or code). Its "
                        "old permissions are on hold until you review it.",
                    std::nullopt, DecisionStage::identityChanged, true};
}

}  // namespace

Decision decide(const FlowFacts& facts, const EngineContext& context) {
    // The temporary FlowNames ends with this initialiser, which is fine because the decision owns
    // its reason text.
    if (auto early = decideBeforeRules(FlowNames(facts), context)) return std::move(*early);

    // Pointers into the policy's own list, so the rules must stay in place until the decision is
    // built.
    std::vector<const FirewallRule*> temporary, permanent, blocks;
    for (const FirewallRule& rule : context.policy.rules) {
        if (!isCandidate(rule, facts, context)) continue;
        if (context.identityChanged) {
            // After an identity change allow rules are dropped and block rules kept, temporary and
            // permanent ones in one list: old permissions lapse, old blocks hold.
            if (rule.action == RuleAction::block) blocks.push_back(&rule);
        } else {
            (rule.expires ? temporary : permanent).push_back(&rule);
        }
    }
    if (context.identityChanged) {
        sortPermanent(blocks);
        if (blocks.empty()) return identityAskDecision(facts);
        return identityBlockDecision(facts, blocks.front()->id, blocks.front()->summary());
    }
    // Any temporary candidate beats every permanent one regardless of action: a temporary allow
    // wins over a permanent block. Sorting only ranks rules within the same group, and the front
    // one decides.
    if (!temporary.empty()) {
        sortTemporary(temporary);
        const FirewallRule& r = *temporary.front();
        return temporaryRuleDecision(r.action, r.id, r.expires, r.summary());
    }
    if (!permanent.empty()) {
        sortPermanent(permanent);
        const FirewallRule& r = *permanent.front();
        return ruleDecision(r.action, r.id, PreparedPolicy::ruleReason(r.provenance, r.summary()));
    }
    return decideWithoutRule(facts, context);
}

Decision decide(const FlowFacts& facts, const EngineContext& context,
                const PreparedPolicy& prepared) {
    // Equal counts are taken as a match. After an edit that leaves 5 rules as 5, the caller must
    // therefore supply a freshly prepared policy.
    if (prepared.ruleCount() != context.policy.rules.size()) return decide(facts, context);
    // The host and address are worked out once for the DNS-bypass test and all the rules.
    const FlowNames names(facts);
    // Found first, so that the app's rules reach the cache while the steps before them run.
    const PreparedPolicy::AppRules rules = prepared.rulesOf(facts.identity.key);
    if (auto early = decideBeforeRules(names, context)) return std::move(*early);

    // Must precede firstRule(), which could otherwise let an old allow rule decide for the changed
    // app.
    if (context.identityChanged) {
        if (const auto* r = prepared.firstBlock(rules, names, context)) {
            return identityBlockDecision(facts, r->id, r->summary);
        }
        return identityAskDecision(facts);
    }
    // A null rule means that nothing matched. The flag picks the wording: a temporary rule's
    // reason is built now from its expiry.
    if (const auto [r, temporary] = prepared.firstRule(rules, names, context); r) {
        if (temporary) return temporaryRuleDecision(r->action, r->id, r->expires, r->summary);
        return ruleDecision(r->action, r->id, r->reason);  // made once, with the policy
    }
    return decideWithoutRule(facts, context);
}

}  // namespace velmora
