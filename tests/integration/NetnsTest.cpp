// VelmoraFilter end to end on netfilter, in two network namespaces made for each test: the
// filter and the apps run in "near", an echo server and a DNS server (dnsmasq) in "far".
// Nothing outside the two namespaces is touched. Runs only as root; skips otherwise.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "ControlClient.hpp"
#include "DNSMessages.hpp"
#include "FilterProcess.hpp"
#include "LinuxTestSupport.hpp"
#include "NetnsLab.hpp"
#include "model/Json.hpp"
#include "tests/support/TempDirectory.hpp"
#ifdef VELMORA_WITH_APP_CORE
#include "ControlClientLink.hpp"
#include "app/core/PromptCenter.hpp"
#include "app/core/PromptTexts.hpp"
#endif

namespace velmora::testing {
namespace {

constexpr std::uint16_t kEchoPort = 7000;
constexpr const char* kFar = "192.0.2.2";
constexpr const char* kDNSMasq = "/usr/sbin/dnsmasq";

using platform::testing::FarEchoServer;
using platform::testing::NetnsLab;

class NetnsEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        lab_ = NetnsLab::create(&why);
        if (!lab_) GTEST_SKIP() << "the end-to-end namespace tests need root: " << why;
        if (access(kDNSMasq, X_OK) != 0)
            GTEST_SKIP() << "dnsmasq is not installed (Debian package dnsmasq-base)";
        lab_->enterNear();
        // Ended connections leave conntrack quickly, so their reports come within the test.
        for (const char* name :
             {"tcp_timeout_time_wait", "tcp_timeout_close", "tcp_timeout_fin_wait",
              "tcp_timeout_last_ack", "tcp_timeout_close_wait"})
            std::ofstream(std::string("/proc/sys/net/netfilter/nf_conntrack_") + name) << "1\n";
        echo_ = std::make_unique<FarEchoServer>([lab = lab_.get()] { lab->enterFar(); }, kEchoPort);
        startDNSServer();

        for (const char* name : {"blocked-app", "allowed-app", "asking-app", "dns-app"}) {
            // Each copy gets a byte of its own: three programs nobody signed, three apps.
            const std::string path = std::filesystem::canonical(apps_.path()).string() + "/" + name;
            std::filesystem::copy_file(VELMORA_PROBE_EXE, path);
            std::ofstream(path, std::ios::app | std::ios::binary) << name;
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }

        FilterProcessOptions options;
        options.memoryFlowSource = false;
        options.netnsPath = "/run/netns/" + lab_->nearName();
        filter_ = std::make_unique<FilterProcess>(options);
        ASSERT_TRUE(filter_->start(&why)) << why;
        ASSERT_TRUE(filter_->waitForLog("flow source: netfilter")) << filter_->log();
        ASSERT_TRUE(filter_->waitForLog("filter started")) << filter_->log();
        ASSERT_TRUE(filter_->waitForLog("DNS proxy started")) << filter_->log();
        app_ = ControlClient::connect(filter_->socketPath(), &why);
        ASSERT_NE(app_, nullptr) << why;
        ASSERT_EQ(app_->registerApp(), "1.0");

        addRule("blocked-app", RuleAction::block);
        addRule("allowed-app", RuleAction::allow);
        addRule("asking-app", RuleAction::ask);
        DNSSettings dns;
        dns.enabled = true;
        dns.blockList = {DomainEntry{.domain = "blocked.test"}};
        perform(FilterCommand{FilterCommand::SetDNS{dns}});
    }

    void TearDown() override {
        app_.reset();
        if (filter_) {
            EXPECT_EQ(filter_->stop(), 0) << "no clean exit on SIGTERM; log:\n" << filter_->log();
            std::string rules;
            lab_->runNear("iptables-save", &rules);
            EXPECT_EQ(rules.find("VELMORA"), std::string::npos)
                << "rules left behind after the stop:\n"
                << rules;
        }
        filter_.reset();
        dns_.reset();
        echo_.reset();
        lab_.reset();  // removes both namespaces, also after a failure
    }

    void startDNSServer() {
        dns_ = std::make_unique<Subprocess>();
        std::string why;
        const std::vector<std::string> args = {kDNSMasq,
                                               "--keep-in-foreground",
                                               "--log-facility=-",
                                               "--conf-file=/dev/null",
                                               "--no-resolv",
                                               "--no-hosts",
                                               "--bind-interfaces",
                                               "--listen-address=192.0.2.2",
                                               "--port=53",
                                               "--log-queries",
                                               "--user=root",
                                               "--pid-file=",
                                               "--local=/test/",
                                               "--host-record=known.test,192.0.2.2",
                                               "--host-record=blocked.test,192.0.2.2"};
        ASSERT_TRUE(dns_->start(args, &why, "/run/netns/" + lab_->farName())) << why;
        ASSERT_TRUE(dns_->waitForOutput("started")) << dns_->output();
    }

    std::string appPath(const std::string& name) const {
        return std::filesystem::canonical(apps_.path()).string() + "/" + name;
    }
    std::string appKey(const std::string& name) const { return "path:" + appPath(name); }

    CommandResult perform(const FilterCommand& command) {
        auto reply = app_->perform(json::encode(command));
        EXPECT_TRUE(reply);
        auto result = json::decode<CommandResult>(reply.value_or("{\"ok\":false}"));
        EXPECT_TRUE(result.ok) << result.message.value_or("");
        return result;
    }

    void addRule(const std::string& app, RuleAction action) {
        FirewallRule rule;
        rule.appKey = appKey(app);
        rule.appName = app;
        rule.appPath = appPath(app);
        rule.action = action;
        perform(FilterCommand{FilterCommand::UpsertRule{rule}});
    }

    // The app connects to the echo server and exchanges `bytes` bytes, as a process of its own
    // in the near namespace.
    std::unique_ptr<Subprocess> connectAs(const std::string& app, std::size_t bytes = 3000) {
        auto process = std::make_unique<Subprocess>();
        std::string why;
        EXPECT_TRUE(process->start(
            {appPath(app), "connect", kFar, std::to_string(kEchoPort), std::to_string(bytes)}, &why,
            "/run/netns/" + lab_->nearName()))
            << why;
        return process;
    }

    // The app asks the far side's DNS server for one name: the reply, as the app read it.
    std::optional<DNSReply> resolveAs(const std::string& app, const std::string& name, bool tcp,
                                      std::uint16_t id) {
        Subprocess process;
        std::string why;
        EXPECT_TRUE(process.start(
            {appPath(app), "resolve", kFar, name, tcp ? "tcp" : "udp", std::to_string(id)}, &why,
            "/run/netns/" + lab_->nearName()))
            << why;
        if (process.wait() != 0) return std::nullopt;
        DNSReply reply;
        char addresses[256] = "";
        int rcode = -1, replyID = -1;
        if (std::sscanf(process.output().c_str(), "rcode %d id %d addresses %255s", &rcode,
                        &replyID, addresses) < 2)
            return std::nullopt;
        reply.rcode = rcode;
        reply.id = static_cast<std::uint16_t>(replyID);
        std::string list = addresses;
        for (std::size_t start = 0; start < list.size();) {
            std::size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            reply.addresses.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
        return reply;
    }

    std::optional<HistoryEvent> historyRowOf(const std::string& app) {
        HistoryQuery query;
        query.appKey = appKey(app);
        query.limit = 50;
        // The row is written when the connection's end is reported; the deltas pace the asking.
        for (int attempt = 0; attempt < 60; ++attempt) {
            auto reply = app_->query(json::encode(query));
            if (!reply) return std::nullopt;
            for (const HistoryEvent& event : json::decode<HistoryResult>(*reply).events)
                if (event.remotePort == kEchoPort) return event;
            app_->waitForPush([](const PushedMessage&) { return true; }, 1s);
        }
        return std::nullopt;
    }

    std::unique_ptr<NetnsLab> lab_;
    std::unique_ptr<FarEchoServer> echo_;
    std::unique_ptr<Subprocess> dns_;
    TempDirectory apps_;
    std::unique_ptr<FilterProcess> filter_;
    std::unique_ptr<ControlClient> app_;
};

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
