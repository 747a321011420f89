// Held flows and prompts: joins, the cap, answers and their rules, time-outs, the release
// without an app and the filter's stop.

#include "tests/filter/core/CoreTestSupport.hpp"

namespace velmora {
namespace {

using Kind = FilterNewFlowVerdict::Kind;

// Ask mode is set after the base set-up, so flows here are held behind a prompt unless a test
// picks another mode itself, as the first filter stop test does.
class PromptTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        setNewAppMode(NewAppMode::ask);
    }
    // How many times each flow was resumed, and with which verdict last.
    std::map<FlowIdentifier, std::pair<int, Kind>> resumptions() const {
        // Counting per flow lets a test compare against a pair such as (1, drop), which fails if a
        // flow was resumed twice as well as if it got the wrong verdict. A flow that was never
        // resumed reads as a count of 0 through operator[].
        std::map<FlowIdentifier, std::pair<int, Kind>> seen;
        for (const auto& r : host.resumptions()) {
            auto& entry = seen[r.flow.identifier];
            entry.first += 1;
            entry.second = r.verdict.kind;
        }
        return seen;
    }
    PromptDecision answer(const UUID& id, RuleAction action, PromptDuration duration,
                          PromptScope scope = PromptScope::thisDestination) {
        return PromptDecision{id, action, duration, scope};
    }
};

// Three flows of one app to the same address and host name share a key. The first creates the
// prompt and the next two join it, yet each is paused on its own and has its own pending record.
TEST_F(PromptTest, FlowsWithOneKeyWaitOnOnePrompt) {
    auto token = unsignedApp("app");
    std::vector<FilterFlow> flows;
    for (int i = 0; i < 3; ++i) {
        flows.push_back(flowTo(token, "93.184.216.34"));
        flows.back().remoteHostname = "api.example.com";
        EXPECT_EQ(inject(flows.back()).kind, Kind::pause);
    }
    auto shown = clients.shownPrompts();
    ASSERT_EQ(shown.size(), 1u);
    // The request was shown when the first flow arrived, so it still says 1. Joins are not shown
    // again; they raise the count in the request the core keeps, which is 3 by now.
    EXPECT_EQ(shown[0].waitingFlows, 1);
    EXPECT_EQ(shown[0].deadline - shown[0].created, 60.0);
    EXPECT_EQ(shown[0].remoteHost, "api.example.com");
    EXPECT_EQ(shown[0].fallback, RuleAction::allow);
    auto kept = core->pendingPromptRequests();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].waitingFlows, 3);
    // The counter follows prompts, not held flows: three flows, one prompt.
    EXPECT_EQ(access->counters().promptsToday, 1);
    auto record = access->record(flows[2].identifier);
    EXPECT_EQ(record->verdict, Verdict::pending);
    EXPECT_TRUE(record->reason.starts_with("Waiting for your answer. "));

    // Same app, address and host name, but the direction belongs to the key as well, so this flow
    // gets a second prompt instead of joining the first.
    auto inbound = flowTo(token, "93.184.216.34");
    inbound.remoteHostname = "api.example.com";
    inbound.direction = FlowSocketDirection::inbound;
    inject(inbound);
    EXPECT_EQ(clients.shownPrompts().size(), 2u);
}

TEST_F(PromptTest, AnswerArrivingBeforeThePauseIsReturnedBecomesTheVerdict) {
    // The callback answers while inject is still running, before the host has been told to pause
    // the flow. The answer must therefore come back as the verdict of inject itself: a resumption
    // would concern a flow that is not held yet.
    clients.onShow = [this](const PromptRequest& request) {
        core->answerPrompt(request.id,
                           PromptDecision{request.id, RuleAction::block, PromptDuration::once,
                                          PromptScope::thisDestination});
    };
    auto flow = flowTo(unsignedApp("quick"), "198.51.100.9");
    EXPECT_EQ(inject(flow), FilterNewFlowVerdict::drop());
    EXPECT_TRUE(host.resumptions().empty());
    EXPECT_EQ(host.pausedCount(), 0u);
    EXPECT_EQ(access->record(flow.identifier)->reason, "You blocked this connection once.");
    EXPECT_EQ(access->counters().blockedToday, 1);
}

TEST_F(PromptTest, AtMostFiftyPromptsButJoinsAreUnlimited) {
    auto token = unsignedApp("crawler");
    // Addresses .1 to .50 give fifty different keys and fill the cap exactly.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(inject(flowTo(token, "198.51.100." + std::to_string(i + 1))).kind, Kind::pause);
    }
    EXPECT_EQ(access->pendingCount(), 50u);
    auto fresh = flowTo(token, "198.51.100.200");
    // The 51st destination finds no free place, so it is neither held nor shown and gets the Allow
    // fallback at once.
    EXPECT_EQ(inject(fresh), FilterNewFlowVerdict::allowWithReports());
    EXPECT_TRUE(access->record(fresh.identifier)->reason.ends_with("fallback applied (Allow)."));
    // .1 already has a prompt, so this flow is paused even at the cap. Neither it nor the refused
    // one changes the pending count or the day's prompt count, which both stay at 50.
    EXPECT_EQ(inject(flowTo(token, "198.51.100.1")).kind, Kind::pause);
    EXPECT_EQ(access->pendingCount(), 50u);
    EXPECT_EQ(access->counters().promptsToday, 50);
}

TEST_F(PromptTest, TimedBlockAnswerSavesATemporaryRuleAndDropsTheFlows) {
    auto token = unsignedApp("mailer");
    const auto identity = identityOf(token);
    auto first = flowTo(token, "203.0.113.5", "25");
    first.remoteHostname = "smtp.example.net";
    // The copy keeps the app, host name and port, so it joins the same prompt. It needs an
    // identifier of its own to count as a second flow.
    auto second = first;
    second.identifier = FlowIdentifier::random();
    inject(first);
    inject(second);
    const UUID id = clients.shownPrompts().at(0).id;
    // Moving the clock separates the time of the answer from the time of the prompt, so the checks
    // below show that the rule's expiry runs from the answer: 300 seconds after second 3, not
    // after second 0.
    dispatcher.advance(3);
    const Date answeredAt{dispatcher.clock().now()};

    core->answerPrompt(id, answer(id, RuleAction::block, PromptDuration::fiveMinutes));

    const Policy policy = access->policy();
    ASSERT_EQ(policy.rules.size(), 1u);
    const FirewallRule& rule = policy.rules[0];
    EXPECT_EQ(rule.appKey, identity.key);
    EXPECT_EQ(rule.appName, identity.displayName);
    EXPECT_EQ(rule.direction, RuleDirection::outbound);
    // The flow has both an address and a host name, and the rule takes the name. Port 25 is not
    // carried over: the saved rule covers any port and protocol.
    EXPECT_EQ(rule.remote, RemoteMatch::host("smtp.example.net"));
    EXPECT_EQ(rule.port, PortMatch::any());
    EXPECT_EQ(rule.proto, RuleProtocol::any);
    EXPECT_EQ(rule.action, RuleAction::block);
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.expires, answeredAt + 300.0);
    EXPECT_EQ(rule.note, "Created from a prompt");
    EXPECT_EQ(rule.provenance, RuleProvenance::prompt);
    EXPECT_EQ(rule.created, answeredAt);
    EXPECT_EQ(policy.modified, answeredAt);
    EXPECT_TRUE(access->policyDirty());

    // One answer settles both waiting flows, and each is resumed exactly once. The blocked
    // counters go up by two because they count flows, not answers.
    auto seen = resumptions();
    EXPECT_EQ(seen[first.identifier], std::make_pair(1, Kind::drop));
    EXPECT_EQ(seen[second.identifier], std::make_pair(1, Kind::drop));
    auto record = access->record(first.identifier);
    EXPECT_EQ(record->verdict, Verdict::blocked);
    EXPECT_EQ(record->reason, "You blocked this for 5 min when asked.");
    EXPECT_EQ(record->closedAt, answeredAt);
    EXPECT_EQ(access->counters().blockedToday, 2);
    auto profile = access->profile(identity.key);
    EXPECT_TRUE(profile->reviewed);
    EXPECT_FALSE(profile->needsReview);
    EXPECT_EQ(profile->connections, 2);
    EXPECT_EQ(profile->blocked, 2);  // dropped after the answer, counted as blocked
    EXPECT_TRUE(clients.dismissedPrompts().empty());  // the answering app removes it itself
    EXPECT_EQ(historyConnections(), 2);

    // The time-out finds nothing any more.
    dispatcher.advance(60);
    // 3 + 60 seconds is past the prompt's deadline of 60. A time-out that still found the prompt
    // would resume the flows again or send a dismissal.
    EXPECT_EQ(host.resumptions().size(), 2u);
    EXPECT_TRUE(clients.dismissedPrompts().empty());
}

// A one-time answer settles the flow and marks the app as reviewed, but leaves the policy
// untouched and not dirty.
TEST_F(PromptTest, OnceSavesNoRuleAndAlwaysWithoutDestinationMatchesAny) {
    auto token = unsignedApp("player");
    auto flow = flowTo(token, "198.51.100.50");
    inject(flow);
    const UUID once = clients.shownPrompts().at(0).id;
    core->answerPrompt(once, answer(once, RuleAction::allow, PromptDuration::once));
    EXPECT_TRUE(access->policy().rules.empty());
    EXPECT_FALSE(access->policyDirty());
    EXPECT_TRUE(access->profile(identityOf(token).key)->reviewed);
    EXPECT_EQ(access->record(flow.identifier)->reason, "You allowed this connection once.");
    EXPECT_EQ(resumptions()[flow.identifier], std::make_pair(1, Kind::allow));

    FilterFlow bare = flowTo(token, "x");
    // Without a remote endpoint there is no destination to put in a rule, so the default scope of
    // this destination widens to any.
    bare.remoteEndpoint.reset();
    inject(bare);
    // The one-time answer left no rule behind, so the same app is asked about again and this is
    // the second prompt shown.
    const UUID always = clients.shownPrompts().at(1).id;
    core->answerPrompt(always, answer(always, RuleAction::allow, PromptDuration::always));
    ASSERT_EQ(access->policy().rules.size(), 1u);
    EXPECT_EQ(access->policy().rules[0].remote, RemoteMatch::any());
    // An answer for good leaves the expiry empty, unlike a timed one.
    EXPECT_EQ(access->policy().rules[0].expires, std::nullopt);
    EXPECT_EQ(access->record(bare.identifier)->reason,
              "You allowed this when asked. A rule was saved.");
}

// The four prompts differ from the first in one respect each: b in its address, c in its direction
// as well, and the last in its app. The saved rule covers b alone among them.
TEST_F(PromptTest, AnyDestinationAnswerSettlesTheAppsOtherPromptsInThatDirection) {
    auto token = unsignedApp("sync");
    auto a = flowTo(token, "198.51.100.60");
    auto b = flowTo(token, "198.51.100.61");
    auto c = flowTo(token, "198.51.100.62");
    c.direction = FlowSocketDirection::inbound;
    auto other = flowTo(unsignedApp("other"), "198.51.100.60");
    for (auto* f : {&a, &b, &c, &other}) inject(*f);
    auto shown = clients.shownPrompts();
    ASSERT_EQ(shown.size(), 4u);

    core->answerPrompt(shown[0].id, answer(shown[0].id, RuleAction::allow, PromptDuration::oneHour,
                                           PromptScope::anyDestination));
    // b's prompt is dismissed because nobody answered it directly. The answered prompt is not in
    // the list, and c and the other app's flow make up the two still pending.
    EXPECT_EQ(clients.dismissedPrompts(), std::vector<UUID>{shown[1].id});
    EXPECT_EQ(access->pendingCount(), 2u);
    EXPECT_EQ(access->record(b.identifier)->reason, "You allowed this for 1 hour when asked.");
    EXPECT_EQ(access->record(c.identifier)->verdict, Verdict::pending);
    EXPECT_EQ(access->record(other.identifier)->verdict, Verdict::pending);
    ASSERT_EQ(access->policy().rules.size(), 1u);
    EXPECT_EQ(access->policy().rules[0].remote, RemoteMatch::any());
}

TEST_F(PromptTest, UnansweredPromptFallsBackAfterSixtySecondsAndIsDismissed) {
    auto flow = flowTo(unsignedApp("daemon"), "198.51.100.70");
    inject(flow);
    const UUID id = clients.shownPrompts().at(0).id;
    // 59.9 seconds is just short of the deadline and the next 0.2 goes just past it, so a time-out
    // that is early or late fails here.
    dispatcher.advance(59.9);
    EXPECT_EQ(access->pendingCount(), 1u);
    dispatcher.advance(0.2);
    EXPECT_EQ(access->pendingCount(), 0u);
    auto record = access->record(flow.identifier);
    EXPECT_EQ(record->verdict, Verdict::allowed);
    EXPECT_EQ(record->reason,
              "Nobody answered within 60 seconds, so the fallback applied (Allow).");
    EXPECT_EQ(record->stage, "newApp");
    EXPECT_EQ(clients.dismissedPrompts(), std::vector<UUID>{id});
    EXPECT_EQ(resumptions()[flow.identifier], std::make_pair(1, Kind::allow));
    // A fallback is not a decision by the user, so the app stays unreviewed, whereas even a
    // one-time answer marks it.
    EXPECT_FALSE(access->profile(record->appKey)->reviewed);

    // A late answer finds nothing.
    core->answerPrompt(id, answer(id, RuleAction::block, PromptDuration::always));
    // The prompt is gone by now, so a late block for good must neither save a rule nor resume the
    // flow a second time.
    EXPECT_TRUE(access->policy().rules.empty());
    EXPECT_EQ(host.resumptions().size(), 1u);
}

TEST_F(PromptTest, TimedOutBlockFallbackCountsTheDroppedFlows) {
    // The fallback is changed before the flow arrives, since the request already carries it when
    // it is shown.
    access->editPolicy([](Policy& p) { p.settings.askFallback = RuleAction::block; });
    auto token = unsignedApp("agent");
    auto flow = flowTo(token, "198.51.100.71");
    inject(flow);
    EXPECT_EQ(clients.shownPrompts().at(0).fallback, RuleAction::block);
    dispatcher.advance(61);
    EXPECT_EQ(resumptions()[flow.identifier], std::make_pair(1, Kind::drop));
    EXPECT_EQ(access->record(flow.identifier)->reason,
              "Nobody answered within 60 seconds, so the fallback applied (Block).");
    // The flow was paused first and dropped later, so it must count once as a connection and once
    // as blocked, just like a flow dropped by an answer.
    auto profile = access->profile(identityOf(token).key);
    EXPECT_EQ(profile->connections, 1);
    EXPECT_EQ(profile->blocked, 1);
    EXPECT_EQ(access->counters().blockedToday, 1);
}

TEST_F(PromptTest, PromptsFallBackOnlyWhenNoAppCameBackWithinHalfASecond) {
    auto flow = flowTo(unsignedApp("client"), "198.51.100.80");
    inject(flow);
    clients.connected = 0;
    core->clientDisconnected();
    // The app is back after 0.3 seconds. The clock then reaches 0.6, past the half-second check,
    // which finds an app connected and leaves the prompt waiting.
    dispatcher.advance(0.3);
    clients.connected = 1;
    dispatcher.advance(0.3);
    EXPECT_EQ(access->pendingCount(), 1u);

    clients.connected = 0;
    core->clientDisconnected();
    // This time nobody returns, and exactly 0.5 seconds is enough. The prompt's own deadline of 60
    // seconds is still far off, so the release comes from the missing app.
    dispatcher.advance(0.5);
    EXPECT_EQ(access->pendingCount(), 0u);
    EXPECT_EQ(clients.dismissedPrompts().size(), 1u);
    EXPECT_EQ(resumptions()[flow.identifier], std::make_pair(1, Kind::allow));
}

TEST_F(PromptTest, AlwaysAnswerForAChangedAppAcceptsTheChange) {
    auto first = unsignedApp("editor");
    const auto key = identityOf(first).key;
    // The rule is for another host, so it does not match the two destinations used below.
    addRule(key, RuleAction::allow, RemoteMatch::host("other.example"));
    inject(flowTo(first, "198.51.100.90"));
    // The same name with other code keeps the app's key but changes its code hash, which is what
    // marks the identity as changed.
    auto changed = unsignedApp("editor", "v2");
    inject(flowTo(changed, "198.51.100.91"));
    // The first version's flow may have left a prompt of its own, so the newest one is taken.
    auto shown = clients.shownPrompts();
    ASSERT_FALSE(shown.empty());
    const PromptRequest request = shown.back();
    EXPECT_TRUE(request.identityChanged);
    // The default fallback is Allow, but for a changed app it turns to Block, so silence does not
    // let the new code through.
    EXPECT_EQ(request.fallback, RuleAction::block);
    EXPECT_TRUE(access->profile(key)->identityChanged);

    core->answerPrompt(request.id, answer(request.id, RuleAction::allow, PromptDuration::always));
    auto profile = access->profile(key);
    EXPECT_FALSE(profile->identityChanged);
    EXPECT_EQ(profile->previousSigner, std::nullopt);

    // The same changed code must not raise the flag again: the answer accepted this code, it did
    // not just clear the mark once.
    auto again = flowTo(changed, "198.51.100.92");
    inject(again);
    EXPECT_FALSE(access->profile(key)->identityChanged);
}

TEST_F(PromptTest, FilterStopWritesOpenAllowedRecordsOnceAndClosesThem) {
    // The flow has to be allowed at once, because the test is about an open connection and not a
    // held one.
    setNewAppMode(NewAppMode::allowAndNotify);
    auto token = unsignedApp("browser");
    auto open = flowTo(token, "198.51.100.100");
    inject(open);
    const Date stoppedAt{dispatcher.clock().now()};
    core->filterStopping();
    auto record = access->record(open.identifier);
    EXPECT_EQ(record->closedAt, stoppedAt);
    EXPECT_EQ(historyRows(dir.path(), "events"), 1);  // written before the stop returns

    // The close report that follows the stop adds no second row.
    FilterReport report{open, FilterReportEvent::flowClosed, 10, 20};
    // The late report still updates the record's byte counts in memory, but the history row was
    // written by the stop and must stay the only one.
    core->handleReport(report);
    EXPECT_EQ(access->record(open.identifier)->bytesIn, 10u);
    EXPECT_EQ(historyConnections(), 1);
}

TEST_F(PromptTest, FilterStopReleasesHeldFlowsWhenNoAppIsLeft) {
    auto flow = flowTo(unsignedApp("held"), "198.51.100.110");
    inject(flow);
    clients.connected = 0;
    core->filterStopping();
    // The stop does not release held flows on the spot. It starts the same half-second wait as a
    // lost app, and the flow is resumed once when that ends.
    EXPECT_EQ(access->pendingCount(), 1u);
    dispatcher.advance(0.5);
    EXPECT_EQ(access->pendingCount(), 0u);
    EXPECT_EQ(resumptions()[flow.identifier].first, 1);
}

}  // namespace
}  // namespace velmora
