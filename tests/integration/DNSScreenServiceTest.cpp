// The DNS screen against the real service in this process: a FirewallCore on its own data, its
// DNS proxy on the in-memory flow source, and the app model linked to the core directly. A
// setting changed on the screen reaches the service, and a name blocked there is answered by
// the proxy with the all-zero address.
#include <gtest/gtest.h>

#include "app/screens/protection/DNSScreen.hpp"
#include "DNSMessages.hpp"
#include "filter/engine/DNSWire.hpp"
#include "filter/extension/CoreBridge.hpp"
#include "filter/extension/DNSProxyProvider.hpp"
#include "filter/extension/FirewallCoreXPC.hpp"
#include "platform/flows/inmemory/InMemoryDNSProxy.hpp"
#include "platform/base/Logger.hpp"
#include "support/ModelHarness.hpp"
#include "tests/support/FakeUpstream.hpp"
#include "tests/filter/core/CoreTestApps.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora::testing {
namespace {

// Nobody but the model listens; pushes are dropped.
class NoClients final : public AppClients {
  public:
    std::size_t connectedCount() const override { return 1; }
    void showPrompt(const PromptRequest&) override {}
    void dismissPrompt(const UUID&) override {}
    void pushDelta(const LiveDelta&) override {}
};

// The app's link straight to the core: every reply is handed to the app's main queue.
class CoreLink final : public FilterLink {
  public:
    CoreLink(std::shared_ptr<SerialQueue> main, XPCServerCore& core)
        : main_(std::move(main)), core_(core) {}
    void setCallbacks(FilterLinkCallbacks c) override { callbacks_ = std::move(c); }
    void connect() override {
        if (connected_) return;
        connected_ = true;
        main_->async([this] { callbacks_.onConnected("1.0"); });
    }
    bool isConnected() const override { return connected_; }
    void handleDisconnect() override { connected_ = false; }
    void fetchSnapshot(SnapshotReply reply) override {
        main_->async([reply, s = core_.snapshot()] { reply(s); });
    }
    void perform(const FilterCommand& command, CommandReply reply) override {
        core_.performThen(command, [main = main_, reply](CommandResult r) {
            main->async([reply, r] { reply(r); });
        });
    }
    void query(const HistoryQuery& q, QueryReply reply) override {
        core_.queryHistory(
            q, [main = main_, reply](HistoryResult r) { main->async([reply, r] { reply(r); }); });
    }
    void installBlocklist(const std::string& id, std::int64_t version, std::string text,
                          CountReply reply) override {
        const std::int64_t n = core_.installBlocklist(id, version, text);
        main_->async([reply, n] { reply(n); });
    }
    void answer(const PromptDecision& decision) override {
        core_.answerPrompt(decision.promptID, decision);
    }

  private:
    std::shared_ptr<SerialQueue> main_;
    XPCServerCore& core_;
    FilterLinkCallbacks callbacks_;
    bool connected_ = false;
};

Bytes query(std::uint16_t id, const std::string& name) {
    const std::string bytes = dnsQuery(id, name);
    return Bytes(bytes.begin(), bytes.end());
}

class DNSScreenWithTheService : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(data_.path().empty());
        core_ = FirewallCore::create(apps_.environment(coreDispatcher_, data_.path(), clients_));
        adapter_ = std::make_unique<FirewallCoreXPC>(core_);
        bridge_ = std::make_unique<CoreBridge>(core_);
        proxy_ = std::make_unique<DNSProxyProvider>(
            *bridge_, upstream_,
            coreDispatcher_.concurrentQueue("net.velmoravpn.firewall.dns.upstream"),
            extensionLogger());
        ASSERT_FALSE(host_.startProvider(*proxy_));
        harness_ = std::make_unique<ModelHarness>(
            true, true, [this](std::shared_ptr<SerialQueue> main) -> std::unique_ptr<FilterLink> {
                return std::make_unique<CoreLink>(std::move(main), *adapter_);
            });
        harness_->model->start();
        pump();
        ASSERT_TRUE(harness_->state().connected);
    }
    void TearDown() override {
        for (auto& flow : flows_) flow->endInput();
        pump();
        harness_.reset();
        host_.stop(0);
        coreDispatcher_.advance(10);
    }
    // Runs both sides until neither has work due.
    void pump() {
        for (int i = 0; i < 8; ++i) {
            coreDispatcher_.runUntilIdle();
            harness_->run();
        }
    }
    // Asks the proxy for `name` as a program of this machine would.
    std::vector<std::string> lookUp(const std::string& name) {
        auto flow = host_.openUDPFlow(apps_.unsignedApp("curl"));
        flows_.push_back(flow);
        flow->sendDatagram(query(0x2323, name), HostEndpoint{"192.0.2.53", "53"});
        pump();
        if (flow->replies().empty()) return {"(no reply)"};
        return parseAnswerAddresses(flow->replies().front().data);
    }

    TempDirectory data_;
    ManualDispatcher coreDispatcher_{fixtures::kNow.secondsSince1970};
    TestApps apps_;
    NoClients clients_;
    std::shared_ptr<FirewallCore> core_;
    std::unique_ptr<FirewallCoreXPC> adapter_;
    std::unique_ptr<CoreBridge> bridge_;
    std::shared_ptr<FakeUpstreamConnector> upstream_ = std::make_shared<FakeUpstreamConnector>();
    std::unique_ptr<DNSProxyProvider> proxy_;
    InMemoryDNSProxyHost host_;
    std::vector<std::shared_ptr<InMemoryUDPFlow>> flows_;
    std::unique_ptr<ModelHarness> harness_;
};

TEST_F(DNSScreenWithTheService, ANameBlockedOnTheScreenIsAnsweredWithTheAllZeroAddress) {
    protection::DNSScreen screen(*harness_->model, [](bool) {});
    screen.setFilteringOn(true);
    screen.newDomain = "Ads.Example.COM.";
    screen.addDomain();
    pump();

    // The service holds the settings the screen sent, and the model shows what it saved.
    const Policy saved = adapter_->snapshot().policy;
    EXPECT_TRUE(saved.dns.enabled);
    ASSERT_EQ(saved.dns.blockList.size(), 1u);
    EXPECT_EQ(saved.dns.blockList[0].domain, "ads.example.com");
    EXPECT_EQ(harness_->state().policy.dns, saved.dns);

    EXPECT_EQ(lookUp("tracker.ads.example.com"), std::vector<std::string>{"0.0.0.0"});
    EXPECT_TRUE(upstream_->connections.empty()) << "a blocked name never leaves the machine";

    // Allowed from the recent lookups, the name goes upstream again.
    screen.addFromLookup("tracker.ads.example.com", protection::ListKind::allow, false);
    pump();
    EXPECT_EQ(adapter_->snapshot().policy.dns.allowList.size(), 1u);
    lookUp("tracker.ads.example.com");
    EXPECT_EQ(upstream_->connections.size(), 1u);
}

}  // namespace
}  // namespace velmora::testing
