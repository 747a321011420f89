// VelmoraFilter end to end on netfilter, in two network namespaces made for each test: the
// filter and the apps run in "near", an echo server and a DNS server (dnsmasq) in "far".
// Nothing outside the two namespaces is touched. Runs only as root; skips otherwise.

#include <random>

#include "NetnsEndToEnd.hpp"
#if VELMORA_TEST_APP_LINK
#include "app/core/XPCClient.hpp"
#include "support/LinkRecorder.hpp"
#endif
#ifdef VELMORA_WITH_APP_CORE
#include "ControlClientLink.hpp"
#include "app/core/PromptCenter.hpp"
#include "app/core/PromptTexts.hpp"
#endif

namespace velmora::testing {
namespace {

TEST_F(NetnsEndToEnd, ABlockedAppCannotConnectAndAnAllowedOneIsCounted) {
    auto blocked = connectAs("blocked-app");
    EXPECT_EQ(blocked->wait(), 1) << blocked->output();

    auto allowed = connectAs("allowed-app");
    EXPECT_EQ(allowed->wait(), 0) << allowed->output();

    auto row = historyRowOf("allowed-app");
    ASSERT_TRUE(row) << "no history row for the allowed app; log:\n" << filter_->log();
    EXPECT_EQ(row->verdict, Verdict::allowed);
    EXPECT_EQ(row->remoteAddress, kFar);
    EXPECT_GE(row->bytesOut, 3000u);
    EXPECT_GE(row->bytesIn, 3000u);
    EXPECT_LT(row->bytesOut, 10000u);
}

TEST_F(NetnsEndToEnd, AnAskRuleHoldsTheConnectUntilTheAnswer) {
    auto asking = connectAs("asking-app", 100);
    auto shown =
        app_->waitForPush([](const PushedMessage& m) { return m.selector == "showPrompt:"; });
    ASSERT_TRUE(shown) << "no prompt; log:\n" << filter_->log();
    auto prompt = json::decode<PromptRequest>(shown->body);
    EXPECT_EQ(prompt.identity.path, appPath("asking-app"));
    EXPECT_EQ(prompt.remoteAddress, kFar);
    EXPECT_EQ(prompt.remotePort, kEchoPort);
    EXPECT_TRUE(asking->running()) << "the connect went through before any answer";

    // A second app that registers is shown the open prompt too.
    std::string why;
    auto second = ControlClient::connect(filter_->socketPath(), &why);
    ASSERT_NE(second, nullptr) << why;
    ASSERT_EQ(second->registerApp(), "1.0");
    auto again =
        second->waitForPush([](const PushedMessage& m) { return m.selector == "showPrompt:"; });
    ASSERT_TRUE(again);
    EXPECT_EQ(json::decode<PromptRequest>(again->body).id, prompt.id);

    PromptDecision decision;
    decision.promptID = prompt.id;
    decision.action = RuleAction::allow;
    decision.duration = PromptDuration::once;
    ASSERT_TRUE(app_->answerPrompt(json::encode(decision)));
    EXPECT_EQ(asking->wait(), 0) << asking->output();
}

#if VELMORA_TEST_APP_LINK
TEST_F(NetnsEndToEnd, TheAppsLinkIsShownThePromptAndItsAnswerLetsTheConnectThrough) {
    LinkRecorder rec;
    std::optional<PromptRequest> shown;
    XPCClientOptions options;
    options.socketPath = filter_->socketPath();
    XPCClient link(rec.main, options);
    auto callbacks = rec.callbacks();
    callbacks.onPrompt = [&](const PromptRequest& request) { shown = request; };
    link.setCallbacks(callbacks);
    link.connect();
    ASSERT_TRUE(rec.pumpUntil([&] { return link.isConnected(); }));

    auto asking = connectAs("asking-app", 100);
    ASSERT_TRUE(rec.pumpUntil([&] { return shown.has_value(); })) << filter_->log();
    EXPECT_EQ(shown->identity.path, appPath("asking-app"));
    EXPECT_EQ(shown->remotePort, kEchoPort);
    EXPECT_TRUE(asking->running()) << "the connect went through before any answer";

    // An answered prompt is not withdrawn: the answering app removes it itself.
    PromptDecision decision;
    decision.promptID = shown->id;
    decision.action = RuleAction::allow;
    decision.duration = PromptDuration::once;
    link.answer(decision);
    EXPECT_EQ(asking->wait(), 0) << asking->output();
    rec.settle();
    EXPECT_EQ(rec.count("disconnected"), 0);
    EXPECT_TRUE(link.isConnected());
}
#endif

#ifdef VELMORA_WITH_APP_CORE
// The app core's side: the held flow's prompt reaches the prompt center (and its panel), and
// the card's "Block" with "Once" releases the flow with a drop.
TEST_F(NetnsEndToEnd, AHeldFlowReachesThePromptCenterAndItsAnswerReleasesIt) {
    struct Panel final : PromptPanel {
        void present() override { visible = true; }
        void orderOut() override { visible = false; }
        bool visible = false;
    } panel;
    ControlClientLink link(*app_);
    PromptCenter center(link, panel);

    auto asking = connectAs("asking-app", 100);
    auto shown =
        app_->waitForPush([](const PushedMessage& m) { return m.selector == "showPrompt:"; });
    ASSERT_TRUE(shown) << "no prompt; log:\n" << filter_->log();
    center.show(json::decode<PromptRequest>(shown->body));
    ASSERT_NE(center.current(), nullptr);
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(promptHeadline(*center.current()),
              center.current()->identity.displayName + " wants to connect to " + kFar);
    EXPECT_TRUE(asking->running());

    const PromptAnswer card =
        promptAnswer(RuleAction::block, PromptDuration::once, PromptScope::anyDestination);
    center.answer(*center.current(), card.action, card.duration, card.scope);
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(asking->wait(), 1) << "the connect was dropped; " << asking->output();
}
#endif

TEST_F(NetnsEndToEnd, ABlockedNameGetsTheZeroAddressAndOthersAreForwarded) {
    // An app nobody signed asks: the maker's own programs pass without a DNS verdict.
    for (bool overTCP : {false, true}) {
        SCOPED_TRACE(overTCP ? "TCP" : "UDP");
        auto blocked = resolveAs("dns-app", "blocked.test", overTCP, 0x1111);
        ASSERT_TRUE(blocked) << "no answer; log:\n" << filter_->log();
        EXPECT_EQ(blocked->id, 0x1111);
        EXPECT_EQ(blocked->rcode, 0);
        EXPECT_EQ(blocked->addresses, std::vector<std::string>{"0.0.0.0"});

        // dnsmasq's own answers: its record for a name it knows, NXDOMAIN for one it does not.
        auto known = resolveAs("dns-app", "known.test", overTCP, 0x2222);
        ASSERT_TRUE(known);
        EXPECT_EQ(known->addresses, std::vector<std::string>{kFar});
        auto unknown = resolveAs("dns-app", "nothing-here.test", overTCP, 0x3333);
        ASSERT_TRUE(unknown);
        EXPECT_EQ(unknown->id, 0x3333);
        EXPECT_EQ(unknown->rcode, 3);
    }
    const std::string asked = dns_->output();
    EXPECT_NE(asked.find("query[A] known.test"), std::string::npos) << asked;
    EXPECT_NE(asked.find("query[A] nothing-here.test"), std::string::npos) << asked;
    EXPECT_EQ(asked.find("query[A] blocked.test"), std::string::npos)
        << "the blocked name went upstream:\n"
        << asked;
}

TEST_F(NetnsEndToEnd, RandomBytesOnTheDNSListenersHarmNothing) {
    std::mt19937 generator(42);
    for (int i = 0; i < 300; ++i) {
        std::string junk(generator() % 700, '\0');
        for (char& c : junk) c = static_cast<char>(generator());
        askUDP(kFar, junk, 1ms);
        if (i % 30 == 0) askTCP(kFar, junk, 1ms);
    }
    ASSERT_TRUE(filter_->running()) << filter_->log();
    EXPECT_EQ(app_->registerApp(), "1.0");
    auto known = askUDP(kFar, dnsQuery(0x4444, "known.test"));
    ASSERT_TRUE(known);
    auto reply = parseDNSReply(*known);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->addresses, std::vector<std::string>{kFar});
}

}  // namespace
}  // namespace velmora::testing
