// Held flows and their prompts: holding a flow on a new or open prompt, the answer with the
// rule it may save, the time-out, the release when no app is left, and the filter's stop.

#include "filter/core/FirewallCore.hpp"

namespace velmora {

namespace {

// Flows wait on prompts here until an answer, a time-out or the loss of the app settles them.
// pending holds the prompts by ID and pendingByKey finds an open one for a similar flow; entries
// enter and leave both tables together. holdFlow runs inside handleNewFlow's hold of the lock,
// while answerPrompt takes the lock itself. Whoever reaches a prompt first settles it, and later
// calls for that ID do nothing. Resuming flows and dismissing prompts happen after the lock is
// released.
constexpr std::size_t kMaxOpenPrompts = 50;
// The time-out text in settledReason spells out 60 seconds, and the tick drops pending records
// after 90, so a change here touches both.
constexpr double kPromptDeadline = 60.0;
constexpr double kMissingAppCheck = 0.5;

// Port and protocol are left out, so one app's connections to the same host on ports 80 and 443
// share a prompt. With neither host nor address the key ends after the direction, and all such
// flows of the app in that direction share one.
std::string dedupeKey(const AppIdentity& identity, const FlowFacts& facts) {
    std::string key = identity.key;
    key += facts.direction == FlowDirection::inbound ? "|inbound|" : "|outbound|";
    if (facts.remoteHost) {
        key += *facts.remoteHost;
    } else if (facts.remoteAddress) {
        key += *facts.remoteAddress;
    }
    return key;
}

std::string settledReason(const std::optional<PromptDecision>& decision, bool block) {
    const char* fallback = block ? "Block" : "Allow";
    if (!decision) {
        return "Nobody answered within 60 seconds, so the fallback applied (" +
               std::string(fallback) + ").";
    }
    const std::string verb = block ? "blocked" : "allowed";
    switch (decision->duration) {
        case PromptDuration::once:
            return "You " + verb + " this connection once.";
        case PromptDuration::fiveMinutes:
            return "You " + verb + " this for 5 min when asked.";
        case PromptDuration::oneHour:
            return "You " + verb + " this for 1 hour when asked.";
        // This case leaves the switch for the return below, the only text that speaks of a saved
        // rule.
        case PromptDuration::always:
            break;
    }
    return "You " + verb + " this when asked. A rule was saved.";
}

// The rule covers every port and protocol, although the prompt came from one connection. Host
// comes before address, as in dedupeKey, so the rule matches the same group of flows that waited
// together. If neither is known, it covers any destination even when the answer didn't ask for
// that.
FirewallRule ruleFromAnswer(const PromptRequest& request, const PromptDecision& decision,
                            bool block, Date answeredAt) {
    FirewallRule rule;
    rule.id = UUID::random();
    rule.appKey = request.identity.key;
    rule.appName = request.identity.displayName;
    rule.appPath = request.identity.path;
    rule.appCDHash = request.identity.cdHash;
    rule.direction = request.direction == FlowDirection::inbound ? RuleDirection::inbound
                                                                 : RuleDirection::outbound;
    if (decision.scope == PromptScope::anyDestination) {
        rule.remote = RemoteMatch::any();
    } else if (request.remoteHost) {
        rule.remote = RemoteMatch::host(*request.remoteHost);
    } else if (request.remoteAddress) {
        rule.remote = RemoteMatch::ip(*request.remoteAddress);
    } else {
        rule.remote = RemoteMatch::any();
    }
    rule.port = PortMatch::any();
    rule.proto = RuleProtocol::any;
    rule.action = block ? RuleAction::block : RuleAction::allow;
    rule.enabled = true;
    // The end counts from the answer, not from the prompt: answered at second 40, the rule ends at
    // second 340. The tick removes it then; an answer of always sets no end.
    if (decision.duration == PromptDuration::fiveMinutes) rule.expires = answeredAt + 300.0;
    if (decision.duration == PromptDuration::oneHour) rule.expires = answeredAt + 3600.0;
    rule.note = "Created from a prompt";
    rule.provenance = RuleProvenance::prompt;
    rule.created = answeredAt;
    rule.modified = answeredAt;
    rule.profileIDs = std::nullopt;
    return rule;
}

}  // namespace

FirewallCore::HoldOutcome FirewallCore::holdFlow(const FilterFlow& flow,
                                                 const AppIdentity& identity,
                                                 const FlowFacts& facts, const Decision& decision,
                                                 bool identityChanged, Date moment,
                                                 const UUID& recordID) {
    // An early empty return sends handleNewFlow to the fallback. Without a provider nobody could
    // resume the flow later, and without a client nobody could answer.
    if (provider.expired()) return {};
    if (env.clients->connectedCount() == 0) return {};  // client-list lock inside the core lock

    std::string key = dedupeKey(identity, facts);
    // Joining is tried before the cap, so with 50 prompts open a flow that matches one of them can
    // still wait, while one that needs a new prompt can't.
    if (auto byKey = pendingByKey.find(key); byKey != pendingByKey.end()) {
        if (auto open = pending.find(byKey->second); open != pending.end()) {
            open->second.flows.push_back({flow, recordID});
            open->second.request.waitingFlows =
                static_cast<std::int64_t>(open->second.flows.size());
            return {HoldOutcome::Kind::joined, std::nullopt};
        }
    }
    if (pending.size() >= kMaxOpenPrompts) return {};

    PromptRequest request;
    request.id = UUID::random();
    request.identity = identity;
    request.direction = facts.direction;
    request.proto = facts.proto;
    request.remoteAddress = facts.remoteAddress;
    request.remoteHost = facts.remoteHost;
    request.remotePort = facts.remotePort;
    request.localPort = facts.localPort;
    request.scope = facts.scope;
    request.reason = decision.reason;
    request.identityChanged = identityChanged;
    request.created = moment;
    request.deadline = moment + kPromptDeadline;
    // The fallback is fixed when the prompt is raised, so changing the setting while it is open
    // has no effect on it. A changed identity falls back to block in either case.
    request.fallback = identityChanged || policy.settings.askFallback == RuleAction::block
                           ? RuleAction::block
                           : RuleAction::allow;
    request.waitingFlows = 1;

    pendingByKey.insert_or_assign(key, request.id);
    // The table keeps its own copy of the request, and the caller gets the other to show once the
    // lock is released.
    pending.insert_or_assign(request.id, PendingPrompt{request, {{flow, recordID}}, key});
    return {HoldOutcome::Kind::raised, std::move(request)};
}

void FirewallCore::schedulePromptTimeout(const UUID& promptID) {
    // The weak pointer keeps a waiting timer from prolonging the core's life. The timer isn't
    // cancelled by an answer; it then finds no prompt and returns.
    std::weak_ptr<FirewallCore> weak = weak_from_this();
    env.dispatcher->global().asyncAfter(kPromptDeadline, [weak, promptID] {
        if (auto core = weak.lock()) core->answerPrompt(promptID, std::nullopt);
    });
}

void FirewallCore::answerPrompt(const UUID& promptID,
                                const std::optional<PromptDecision>& decision) {
    const Date moment = now();
    std::vector<FilterFlow> toResume;
    std::vector<UUID> settledOthers;
    std::shared_ptr<ContentFilterProvider> resumer;
    bool block = false;
    {
        std::lock_guard hold(lock);
        auto found = pending.find(promptID);
        if (found == pending.end()) return;  // settled already: nothing, not even a dismissal
        std::vector<PendingPrompt> settled;
        settled.push_back(std::move(found->second));
        pending.erase(found);
        // With the key gone, the next similar flow can raise a new prompt. A rule from this answer
        // is added in the same hold, so that flow already meets it.
        pendingByKey.erase(settled.front().dedupeKey);
        const PromptRequest request = settled.front().request;  // `settled` grows below
        block = blocksOnAnswer(decision, request.fallback);

        // An answer for any destination also settles the app's other prompts in that direction. If
        // three outbound prompts and one inbound are open, answering one outbound settles all
        // three and leaves the inbound one.
        if (decision && decision->scope == PromptScope::anyDestination) {
            for (auto it = pending.begin(); it != pending.end();) {
                const PromptRequest& other = it->second.request;
                if (other.identity.key == request.identity.key &&
                    other.direction == request.direction) {
                    settledOthers.push_back(it->first);
                    pendingByKey.erase(it->second.dedupeKey);
                    settled.push_back(std::move(it->second));
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
        }

        const std::string reason = settledReason(decision, block);
        const std::string appKey = request.identity.key;
        // An answer of once, like a time-out, settles the waiting flows and leaves no rule behind.
        if (decision && decision->duration != PromptDuration::once) {
            policy.rules.push_back(ruleFromAnswer(request, *decision, block, moment));
            // Only a lasting answer accepts the new identity; a rule for five minutes or an hour
            // leaves the change flagged.
            if (decision->duration == PromptDuration::always && request.identityChanged) {
                acceptIdentityChange(appKey);
            }
            policy.modified = moment;
            policyChanged();
            policyStore->save(policy);
            policyDirty = true;
        }
        // A time-out isn't a choice by the user, so it doesn't mark the app as reviewed.
        if (decision) markAppReviewed(appKey);

        for (auto& prompt : settled) {
            for (auto& held : prompt.flows) {
                // If the ID is still in the set, handleNewFlow hasn't returned its pause and will
                // pick up the outcome in its second hold. Otherwise the flow is already paused and
                // needs a resume from the provider.
                if (pausing.erase(held.recordID) > 0) {
                    settledWhilePausing[held.recordID] = block;  // its verdict is still to go
                } else {
                    toResume.push_back(std::move(held.flow));
                }
                // This comes before the lookup, so the app's own total includes a dropped flow
                // whose record has already left the live set.
                if (block) countDroppedHeldFlow(prompt.request.identity.key);
                auto record = live.find(held.recordID);
                if (record == live.end()) continue;  // gone from the live set: still resumed
                ConnectionRecord& r = record->second;
                r.verdict = block ? Verdict::blocked : Verdict::allowed;
                r.reason = reason;
                r.stage = "newApp";
                r.lastActivity = moment;
                // A blocked flow ends here, so its record is closed and sent to the history. An
                // allowed one stays open for its byte reports.
                if (block) {
                    ++counters.blockedToday;
                    closeRecord(r, moment);
                } else {
                    ++counters.allowedToday;
                }
                dirtyIDs.insert(r.id);
            }
        }
        // The strong pointer keeps the provider alive through the resumes below. If it is already
        // gone, the prompts are still settled but no flow is resumed.
        resumer = provider.lock();
    }

    if (resumer) {
        const auto verdict = block ? FilterNewFlowVerdict::drop()
                                   : FilterNewFlowVerdict::allowWithReports();
        for (const auto& flow : toResume) resumer->resumeFlow(flow, verdict);
    }
    // The prompt itself is dismissed only when nobody answered it. Those settled along with it got
    // no answer of their own and are dismissed too.
    if (!decision) env.clients->dismissPrompt(promptID);
    for (const auto& id : settledOthers) env.clients->dismissPrompt(id);
}

void FirewallCore::countDroppedHeldFlow(const std::string& appKey) {
    if (registry->addBlocked(appKey)) dirtyApps.insert(appKey);
}

void FirewallCore::acceptIdentityChange(const std::string& appKey) {
    registry->acceptIdentityChange(appKey);
    dirtyApps.insert(appKey);
}

std::vector<PromptRequest> FirewallCore::pendingPromptRequests() const {
    std::lock_guard hold(lock);
    std::vector<PromptRequest> requests;
    requests.reserve(pending.size());
    for (const auto& [id, prompt] : pending) requests.push_back(prompt.request);
    return requests;
}

void FirewallCore::clientDisconnected() {
    std::weak_ptr<FirewallCore> weak = weak_from_this();
    // The half second lets an app that reconnects quickly keep its prompts, because the client
    // count is read only when the delay is over.
    env.dispatcher->global().asyncAfter(kMissingAppCheck, [weak] {
        if (auto core = weak.lock()) core->releasePromptsWithoutApp();
    });
}

void FirewallCore::releasePromptsWithoutApp() {
    if (env.clients->connectedCount() > 0) return;  // the list's lock, released before ours
    // The IDs are collected first because answerPrompt takes the lock itself and erases from
    // pending, which would upset a loop over it. A prompt settled in between is skipped there.
    std::vector<UUID> ids;
    {
        std::lock_guard hold(lock);
        for (const auto& [id, prompt] : pending) ids.push_back(id);
    }
    for (const auto& id : ids) answerPrompt(id, std::nullopt);
}

void FirewallCore::filterStopping() {
    const Date moment = now();
    {
        std::lock_guard hold(lock);
        // Each open allowed record is closed at the stop and written once, now; pending and
        // blocked records are left alone.
        for (auto& [id, record] : live) {
            if (record.verdict != Verdict::allowed || record.closedAt) continue;
            closeRecord(record, moment);
            dirtyIDs.insert(id);
        }
        registry->flush();
    }
    // This waits outside the lock and after the loop, so the rows just queued by closeRecord are
    // part of what is flushed.
    events->flushAndWait();
    // The process may end right after the stop: a policy save already asked for is on disk.
    policyStore->waitUntilWritten();
    // Open prompts take the path of a lost client: half a second later they get their fallback if
    // no client is connected.
    clientDisconnected();
}

}  // namespace velmora
