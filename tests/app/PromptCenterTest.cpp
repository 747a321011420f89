/*
 * Checks the queue of connection prompts and the texts shown for them. A request passed to show()
 * joins the end of the queue, or replaces the one with the same id in place, and the front of the
 * queue is the current prompt. answer() sends the decision over the link and takes the request
 * out, together with others that the same decision settles; dismiss() and clear() take requests
 * out too. One panel serves the whole queue and is hidden once that is empty. The text functions
 * depend only on their arguments, with the time passed in, so they are tested without a queue.
 */
#include <gtest/gtest.h>

#include "app/core/PromptCenter.hpp"
#include "app/core/PromptTexts.hpp"
#include "support/FakeFilterLink.hpp"

namespace velmora {
namespace {

using testing::FakeFilterLink;

struct RecordingPanel final : PromptPanel {
    void present() override {
        ++presented;
        visible = true;
    }
    void orderOut() override { visible = false; }
    // Counts calls and is never reset by orderOut(), so it can show that the panel was never
    // touched.
    int presented = 0;
    bool visible = false;
};

// Each request gets a random id, so two from the same app are separate prompts. The name equals
// the key, which keeps the expected texts short.
PromptRequest request(std::string app, FlowDirection direction = FlowDirection::outbound) {
    PromptRequest r;
    r.id = UUID::random();
    r.identity.key = app;
    r.identity.displayName = app;
    r.direction = direction;
    r.remoteHost = "example.com";
    return r;
}

class PromptCenterTest : public ::testing::Test {
  protected:
    void SetUp() override { link.connect(); }
    // Ids in queue order, so one comparison checks both which prompts remain and in what sequence.
    std::vector<UUID> queuedIDs() const {
        std::vector<UUID> ids;
        for (const auto& r : center.queue()) ids.push_back(r.id);
        return ids;
    }
    FakeFilterLink link;
    RecordingPanel panel;
    // Declared after the link and panel it works with, so that both exist first and are destroyed
    // last.
    PromptCenter center{link, panel};
};

TEST_F(PromptCenterTest, ASecondPromptWaitsBehindTheFirst) {
    auto first = request("Safari");
    auto second = request("Mail");
    center.show(first);
    EXPECT_TRUE(panel.visible);
    center.show(second);
    EXPECT_EQ(center.current()->id, first.id);
    // present() is called again for a prompt that only waits, although the current one stays the
    // same.
    EXPECT_EQ(panel.presented, 2);

    auto refreshed = first;
    refreshed.waitingFlows = 3;
    center.show(refreshed);  // sent again: keeps its place, takes the new values
    EXPECT_EQ(queuedIDs(), (std::vector<UUID>{first.id, second.id}));
    EXPECT_EQ(center.current()->waitingFlows, 3);

    center.dismiss(first.id);
    EXPECT_EQ(center.current()->id, second.id);
    EXPECT_TRUE(panel.visible) << "the next one shows in the same panel";
}

TEST_F(PromptCenterTest, WithdrawingAQueuedOrAnUnknownPrompt) {
    auto first = request("Safari");
    auto second = request("Mail");
    center.show(first);
    center.show(second);
    center.dismiss(second.id);
    EXPECT_EQ(queuedIDs(), std::vector<UUID>{first.id});
    // An id that isn't queued changes nothing, neither here nor further down, where the same
    // prompt is dismissed twice and the queue is already empty.
    center.dismiss(UUID::random());
    EXPECT_EQ(queuedIDs(), std::vector<UUID>{first.id});
    center.dismiss(first.id);
    EXPECT_FALSE(panel.visible);
    center.dismiss(first.id);
    EXPECT_FALSE(panel.visible);
}

TEST_F(PromptCenterTest, AnAnswerForAnyDestinationSettlesTheAppsOtherPromptsInThatDirection) {
    auto answered = request("Safari");
    auto sameWay = request("Safari");
    auto inbound = request("Safari", FlowDirection::inbound);
    auto other = request("Mail");
    for (const auto& r : {answered, sameWay, inbound, other}) center.show(r);

    // The answered request and sameWay share app and direction, so both leave the queue, yet only
    // one answer goes over the link. The inbound request differs in direction and the other one in
    // app, so they stay, in their old order.
    center.answer(answered, RuleAction::block, PromptDuration::always, PromptScope::anyDestination);
    ASSERT_EQ(link.answers.size(), 1u);
    EXPECT_EQ(link.answers[0].promptID, answered.id);
    EXPECT_EQ(link.answers[0].action, RuleAction::block);
    EXPECT_EQ(link.answers[0].duration, PromptDuration::always);
    EXPECT_EQ(link.answers[0].scope, PromptScope::anyDestination);
    EXPECT_EQ(queuedIDs(), (std::vector<UUID>{inbound.id, other.id}));

    center.answer(inbound, RuleAction::allow, PromptDuration::once, PromptScope::thisDestination);
    EXPECT_EQ(queuedIDs(), std::vector<UUID>{other.id});
    center.answer(other, RuleAction::allow, PromptDuration::once, PromptScope::thisDestination);
    EXPECT_FALSE(panel.visible);
    // The prompt has already left the queue by its answer, so the later withdrawal must find
    // nothing to do.
    center.dismiss(other.id);  // the service's withdrawal after the answer
    EXPECT_TRUE(center.queue().empty());
}

TEST_F(PromptCenterTest, ThePanelIsLeftAloneUntilThereIsOne) {
    // Neither a dismissal nor a clear may present the panel while no prompt has been shown.
    center.dismiss(UUID::random());
    center.clear();
    EXPECT_EQ(panel.presented, 0);
    center.show(request("Safari"));
    center.clear();
    EXPECT_TRUE(center.queue().empty());
    EXPECT_FALSE(panel.visible);
}

TEST(PromptTexts, HeadlineAndRows) {
    auto outbound = request("Safari");
    EXPECT_EQ(promptHeadline(outbound), "Safari wants to connect to example.com");
    EXPECT_EQ(promptDetailRows(outbound)[0].label, "To");
    EXPECT_EQ(promptDetailRows(outbound)[0].value, "example.com");

    auto inbound = request("Safari", FlowDirection::inbound);
    inbound.remoteHost.reset();
    inbound.remoteAddress = "192.168.1.20";
    // The side that opens the connection comes first: the app when outbound, the remote end when
    // inbound. Without a host, the address takes its place.
    EXPECT_EQ(promptHeadline(inbound), "192.168.1.20 wants to connect to Safari");
    EXPECT_EQ(promptDetailRows(inbound)[0].label, "From");

    auto nowhere = request("Safari");
    nowhere.remoteHost.reset();
    EXPECT_EQ(promptHeadline(nowhere), "Safari wants to connect to an unknown address");
    // Where the headline says "an unknown address", the address row shows a dash, and a port is
    // still added to it.
    EXPECT_EQ(promptAddressText(nowhere), "—");
    nowhere.remotePort = 443;
    EXPECT_EQ(promptAddressText(nowhere), "—:443");
    nowhere.remoteAddress = "fe80::1";
    EXPECT_EQ(promptAddressText(nowhere), "fe80::1 · 443");
    nowhere.remoteAddress = "10.0.0.2";
    nowhere.remotePort = 53;
    EXPECT_EQ(promptAddressText(nowhere), "10.0.0.2:53");

    struct Case {
        NetScope scope;
        const char* label;
    };
    // Only the scope changes from one pass to the next, so the third row alone has to follow it.
    for (auto [scope, label] : {Case{NetScope::internet, "Internet"},
                                Case{NetScope::localNetwork, "Local network"},
                                Case{NetScope::loopback, "This computer"},
                                Case{NetScope::multicast, "Local broadcast"},
                                Case{NetScope::unknown, "Unknown"}}) {
        outbound.scope = scope;
        EXPECT_EQ(promptDetailRows(outbound)[2].value, label);
    }

    // The local port matters only for inbound connections, where it is the port being reached; the
    // outbound request below has the same port and leaves it out.
    inbound.localPort = 22;
    EXPECT_EQ(promptDetailRows(inbound)[3].value, "TCP · port 22 on this computer");
    outbound.localPort = 22;
    EXPECT_EQ(promptDetailRows(outbound)[3].value, "TCP");
}

TEST(PromptTexts, Countdown) {
    auto r = request("Safari");
    const Date now{1000};
    // The fraction is cut off and not rounded, so 59.7 s gives 59. A deadline already past gives 0
    // rather than a negative number.
    r.deadline = now + 59.7;
    EXPECT_EQ(promptSecondsLeft(r, now), 59);
    r.deadline = now - 3;
    EXPECT_EQ(promptSecondsLeft(r, now), 0);
    r.deadline = now;
    // The request leaves its fallback unset here, and the text says "Allow", so that is the
    // default.
    EXPECT_EQ(promptCountdown(r, 0, now), "Allow in 0s if you don't answer") << "time-out at 0 s";
    r.deadline = now + 12;
    r.fallback = RuleAction::block;
    EXPECT_EQ(promptCountdown(r, 0, now), "Block in 12s if you don't answer");
    // With others waiting, their number takes the place of the words about the fallback.
    EXPECT_EQ(promptCountdown(r, 2, now), "12s · 2 more waiting");
}

TEST(PromptTexts, ADecisionForOnceIsAlwaysForThisDestination) {
    // Once overrides the scope asked for, while always keeps it, so both calls pass anyDestination
    // and only the duration makes the difference.
    auto once = promptAnswer(RuleAction::block, PromptDuration::once, PromptScope::anyDestination);
    EXPECT_EQ(once.scope, PromptScope::thisDestination);
    auto always = promptAnswer(RuleAction::allow, PromptDuration::always, PromptScope::anyDestination);
    EXPECT_EQ(always.scope, PromptScope::anyDestination);
    EXPECT_EQ(always.duration, PromptDuration::always);
    EXPECT_EQ(promptTexts::durationTitle(PromptDuration::fiveMinutes), "5 min");
    EXPECT_EQ(promptTexts::scopeTitle(PromptScope::thisDestination), "This destination");
}

}  // namespace
}  // namespace velmora
