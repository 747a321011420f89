#pragma once
// The fixture of the end-to-end namespace tests: VelmoraFilter on netfilter in "near", an echo
// server and a DNS server (dnsmasq) in "far", and four apps nobody signed (blocked-app,
// allowed-app, asking-app, dns-app) with their rules. Runs only as root; skips otherwise.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ControlClient.hpp"
#include "DNSMessages.hpp"
#include "FilterProcess.hpp"
#include "LinuxTestSupport.hpp"
#include "NetnsLab.hpp"
#include "model/Json.hpp"
#include "tests/support/TempDirectory.hpp"

namespace velmora::testing {

inline constexpr std::uint16_t kEchoPort = 7000;
inline constexpr const char* kFar = "192.0.2.2";
inline constexpr const char* kDNSMasq = "/usr/sbin/dnsmasq";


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

        ASSERT_NO_FATAL_FAILURE(startFilter());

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

    // Starts VelmoraFilter in "near" (on the data of `baseDirectory` when given) and registers
    // the app; with `descriptorLimit`, the process starts with that soft limit on descriptors,
    // as under systemd's default.
    void startFilter(const std::string& baseDirectory = "") {
        FilterProcessOptions options;
        options.memoryFlowSource = false;
        options.netnsPath = "/run/netns/" + lab_->nearName();
        options.baseDirectory = baseDirectory;
        filter_ = std::make_unique<FilterProcess>(options);
        std::string why;
        rlimit saved{};
        getrlimit(RLIMIT_NOFILE, &saved);
        if (descriptorLimit_) {
            rlimit lowered = saved;
            lowered.rlim_cur = std::min<rlim_t>(descriptorLimit_, saved.rlim_cur);
            setrlimit(RLIMIT_NOFILE, &lowered);
        }
        const bool started = filter_->start(&why);
        setrlimit(RLIMIT_NOFILE, &saved);
        ASSERT_TRUE(started) << why;
        ASSERT_TRUE(filter_->waitForLog("flow source: netfilter")) << filter_->log();
        ASSERT_TRUE(filter_->waitForLog("filter started")) << filter_->log();
        ASSERT_TRUE(filter_->waitForLog("DNS proxy started")) << filter_->log();
        app_ = ControlClient::connect(filter_->socketPath(), &why);
        ASSERT_NE(app_, nullptr) << why;
        ASSERT_EQ(app_->registerApp(), "1.0");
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
                                               "--host-record=blocked.test,192.0.2.2",
                                               "--txt-record=big.test," + bigText()};
        ASSERT_TRUE(dns_->start(args, &why, "/run/netns/" + lab_->farName())) << why;
        ASSERT_TRUE(dns_->waitForOutput("started")) << dns_->output();
    }

    // The text of big.test's TXT record: 16 strings of 250 bytes, a reply of about 4 KB.
    static std::string bigText() {
        std::string text;
        for (int i = 0; i < 16; ++i) text += (i ? "," : "") + std::string(250, 'a' + i);
        return text;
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

    rlim_t descriptorLimit_ = 0;  // the filter's soft limit at start; 0: the test's own
    std::unique_ptr<NetnsLab> lab_;
    std::unique_ptr<FarEchoServer> echo_;
    std::unique_ptr<Subprocess> dns_;
    TempDirectory apps_;
    std::unique_ptr<FilterProcess> killed_;  // a filter killed by a test, whose data it keeps
    std::unique_ptr<FilterProcess> filter_;
    std::unique_ptr<ControlClient> app_;
};

}  // namespace velmora::testing
