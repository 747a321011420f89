// The road of a new flow: identity, facts, host names, the registry's sighting, the engine's
// decision, the maker's components, the live record, the counters and the verdict.

#include "filter/core/EffectivePolicy.hpp"
#include "filter/core/FirewallCore.hpp"

namespace velmora {

namespace {

// A new socket flow becomes a ConnectionRecord and a verdict in one pass. What depends on the flow
// alone is worked out first; one hold of the core lock then covers the decision, any hold on a
// prompt, the counters and the live record, and the prompt is shown after its release. A paused
// flow takes the lock a second time, because pausing and settledWhilePausing, shared with
// answerPrompt, tell whether an answer came in between.
constexpr std::string_view kFallbackWords =
    " The app isn't running to ask you, so the fallback applied (";

// The flow's identifier bytes serve unchanged as the record ID. applyReport builds the ID the same
// way, so the two must stay in step or reports no longer find their record.
UUID recordIDOf(const FlowIdentifier& identifier) {
    UUID id;
    id.bytes = identifier.bytes;
    return id;
}

}  // namespace

FilterNewFlowVerdict FirewallCore::handleNewFlow(const FilterFlow& flow) {
    using FlowVerdict = FilterNewFlowVerdict;
    // A flow that isn't a socket flow leaves here with no record, no registry sighting and no
    // counter.
    if (!flow.isSocketFlow) return FlowVerdict::allow();

    // Identity and facts before the lock: the resolver has a lock of its own.
    AppIdentity identity = identities->identity(auditTokenBytes(flow.auditToken));
    FlowFacts facts = endpointFacts(flow, identity);
    const Date moment = now();
    const UUID recordID = recordIDOf(flow.identifier);

    // What the live record takes from the flow alone is copied before the lock too: the queue
    // readers of every new connection wait on it.
    ConnectionRecord record;
    record.id = recordID;
    record.appKey = identity.key;
    record.appName = identity.displayName;
    record.appPath = identity.path;
    record.bundlePath = identity.bundlePath;
    record.signer = identity.signer;
    record.teamID = identity.teamID;
    record.direction = facts.direction;
    record.proto = facts.proto;
    record.remoteAddress = facts.remoteAddress;
    record.remotePort = facts.remotePort;
    if (flow.localEndpoint) record.localAddress = flow.localEndpoint->hostname;
    record.localPort = facts.localPort;
    record.scope = facts.scope;
    record.startedAt = moment;
    record.lastActivity = moment;

    FlowVerdict verdict = FlowVerdict::allowWithReports();
    std::optional<PromptRequest> raised;
    {
        std::lock_guard hold(lock);
        // The roll-over comes before any increment below, so the first flow after midnight counts
        // for the new day.
        rollCountersIfNewDay(moment);

        // Host to show: reported, or learned from DNS (shown only, never decides).
        std::optional<std::string> shownHost = facts.remoteHost;
        bool hostIsInferred = false;
        if (facts.remoteHost && facts.remoteAddress) {
            rememberHost(*facts.remoteAddress, *facts.remoteHost);
        } else if (!facts.remoteHost && facts.remoteAddress && policy.settings.inferHostnames) {
            // The learned name goes into shownHost only. facts.remoteHost stays empty, so a prompt
            // for this flow is keyed by its address.
            auto learned = hostCache.find(*facts.remoteAddress);
            if (learned != hostCache.end()) {
                shownHost = learned->second;
                hostIsInferred = true;
            }
        }

        auto observation = registry->observe(identity, moment);
        const bool identityChanged =
            observation.profile.identityChanged && changedIdentityCounts(identity);

        // This reference points into effectiveCache, which a later effective() call may replace,
        // so it is used no further than decide and under this hold of the lock.
        const Effective& eff = effective();
        const EngineContext context{
            .policy = eff.policy,
            .tunnelUp = vpn.state == VPNLinkState::connected,
            .identityChanged = identityChanged,
            .now = moment,
            .profile = eff.profile,
            .blockDNSBypass =
                eff.policy.dns.enabled && eff.policy.dns.blockBypass && dnsProxyRunning,
        };
        Decision decision = decide(facts, context, eff.prepared);

        trackVelmoraComponent(flow, identity, facts, moment);  // reads only the scope

        record.remoteHost = std::move(shownHost);
        record.hostIsInferred = hostIsInferred;
        record.route = route(record.localAddress);
        record.verdict = Verdict::allowed;
        record.reason = decision.reason;
        record.stage = std::string(toString(decision.stage));
        record.ruleID = decision.ruleID;

        if (decision.action == RuleAction::ask) {
            HoldOutcome outcome =
                holdFlow(flow, identity, facts, decision, identityChanged, moment, recordID);
            if (outcome.kind != HoldOutcome::Kind::notHeld) {
                verdict = FlowVerdict::pause();
                // The pause verdict hasn't been returned yet, so the flow can't be resumed. The ID
                // in this set makes answerPrompt leave its outcome in settledWhilePausing instead.
                pausing.insert(recordID);
                record.verdict = Verdict::pending;
                record.reason = "Waiting for your answer. " + decision.reason;
                // Only a new prompt is counted and shown. A flow that joined an open prompt just
                // waits with it.
                if (outcome.kind == HoldOutcome::Kind::raised) {
                    ++counters.promptsToday;
                    raised = std::move(outcome.raised);
                }
            } else {
                // Nothing could hold the flow. A changed identity is blocked whatever the setting
                // says; other flows follow askFallback. With askFallback at allow and the stage
                // identityChanged, the reason ends in "(Block).". Rewriting the action lets the
                // branches below count it.
                const bool block = decision.stage == DecisionStage::identityChanged ||
                                   policy.settings.askFallback == RuleAction::block;
                decision.action = block ? RuleAction::block : RuleAction::allow;
                record.reason = decision.reason + std::string(kFallbackWords) +
                                (block ? "Block" : "Allow") + ").";
            }
        }
        // A held flow still has the action ask and matches neither branch, so it keeps its pause
        // verdict and answerPrompt counts it later.
        if (decision.action == RuleAction::allow) {
            verdict = FlowVerdict::allowWithReports();
            ++counters.allowedToday;
        } else if (decision.action == RuleAction::block) {
            verdict = FlowVerdict::drop();
            record.verdict = Verdict::blocked;
            ++counters.blockedToday;
            closeRecord(record, moment);  // a blocked flow reaches the history at once
        }

        registry->change(identity.key,
                         [&](AppProfile& profile) { countDecision(decision, profile); });
        dirtyApps.insert(identity.key);
        // The record goes live in the same hold that made the prompt, so an answer can't find the
        // prompt without its record.
        putLive(std::move(record));
    }

    if (raised) {
        env.clients->showPrompt(*raised);
        schedulePromptTimeout(raised->id);
    }
    if (verdict.kind == FlowVerdict::Kind::pause) {
        // An answer may have settled the flow between the two holds of the lock.
        std::lock_guard hold(lock);
        // If the ID is still here, no answer came: the pause stands and answerPrompt will resume
        // the flow later. If it is gone, answerPrompt stored the outcome in the same hold that
        // removed it, so the entry is there to be found; true means drop.
        if (pausing.erase(recordID) == 0) {
            auto settled = settledWhilePausing.find(recordID);
            verdict = settled->second ? FlowVerdict::drop() : FlowVerdict::allowWithReports();
            settledWhilePausing.erase(settled);
        }
    }
    return verdict;
}

// A change counts when a rule exists for the related key, even without a team ID. With no such
// rule it takes both a team ID and a stored profile for that key.
bool FirewallCore::changedIdentityCounts(const AppIdentity& identity) const {
    auto key = registry->relatedKey(identity);
    if (!key) return false;
    for (const auto& rule : policy.rules) {
        if (rule.appKey == *key) return true;
    }
    if (!identity.teamID) return false;
    return registry->profile(*key) != nullptr;
}

void FirewallCore::trackVelmoraComponent(const FilterFlow& flow,
                                         const AppIdentity& identity, const FlowFacts& facts,
                                         Date moment) {
    // The dereference of signingID below relies on this check passing only identities that have
    // one.
    if (!isMakerComponent(identity)) return;
    const bool isExtension = isExtensionPath(identity.path);
    const std::string& signingID = *identity.signingID;
    auto found = components.find(signingID);
    VelmoraComponent component =
        found != components.end() ? found->second
                                  : VelmoraComponent{signingID, componentName(identity), moment, 0};
    component.lastSeen = moment;
    if (isExtension && facts.scope == NetScope::internet) {
        // applyReport uses this entry at the flow's close to find the component and lower its
        // openFlows.
        velmoraFlows[recordIDOf(flow.identifier)] = signingID;
        component.openFlows += 1;
        lastVelmoraTransport = moment;
    }
    // The changed copy is written back before evaluateVPN runs, so the evaluation finds the new
    // count in the table.
    components.insert_or_assign(signingID, std::move(component));
    componentsDirty = true;
    if (isExtension) evaluateVPN();
}

}  // namespace velmora
