// DNS verdicts in their order, the day's DNS counters, the live event lists and host learning.

#include "tests/filter/core/CoreTestSupport.hpp"

namespace velmora {
namespace {

// Type 1 in class 1 asks for an IPv4 address, which is why the live events checked below carry the
// type "A".
DNSQuestion question(std::string name, std::uint16_t qtype = 1) {
    DNSQuestion q;
    q.name = std::move(name);
    q.qtype = qtype;
    q.qclass = 1;
    return q;
}

// An entry made without a date does not run out. One dated in the past still sits in the list but
// no longer decides, as old.example shows.
DomainEntry entry(std::string domain, std::optional<Date> expires = std::nullopt) {
    DomainEntry e;
    e.domain = std::move(domain);
    e.expires = expires;
    e.note = "";
    return e;
}

class DNSTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        asker = unsignedApp("resolver-user");
        // The date comes from the manual clock, so the allow entry dated one second earlier has
        // already expired when the first question is asked.
        const Date now{dispatcher.clock().now()};
        access->editPolicy([&](Policy& p) {
            p.dns.enabled = true;
            // The telemetry list is installed below but not chosen here, so metrics.example must
            // pass although a list contains it.
            p.dns.categories = {"ads_trackers", "malware_phishing"};
            p.dns.allowList = {entry("Good.Example.COM."), entry("old.example", now - 1.0)};
            // captive.apple.com is put on the user's own block list to show that a protected name
            // passes even then.
            p.dns.blockList = {entry("good.example.com"), entry("old.example"),
                               entry("captive.apple.com"), entry("ads.example")};
        });
        // The three lists cover two line forms: an address followed by a name, and a bare name.
        core->installBlocklist("malware_phishing", 1, "0.0.0.0 evil.example\n");
        core->installBlocklist("telemetry", 1, "metrics.example\n");
        core->installBlocklist("ads_trackers", 1, "good.example.com\n");
    }
    FirewallCore::DNSVerdict ask(const std::string& name) {
        return core->dnsVerdict(question(name), asker, "192.0.2.53");
    }
    Bytes asker;
};

TEST_F(DNSTest, ListsDecideInTheirOrder) {
    // The category is "custom" for the user's block list, the list's id for an installed list, and
    // absent when the question passes.
    struct Case {
        std::string name;
        bool blocked;
        std::string reason;
        std::optional<std::string> category;
    };
    // Names match by whole labels: sub.ads.example falls under ads.example, while badads.example
    // merely ends in the same letters and passes.
    const std::vector<Case> cases = {
        {"www.good.example.com", false, "On your allow list.", std::nullopt},
        {"old.example", true, "On your block list.", "custom"},
        {"portal.captive.apple.com", false, "Never blocked: needed by VelmoraVPN or macOS.",
         std::nullopt},
        {"ads.example", true, "On your block list.", "custom"},
        {"sub.ads.example", true, "On your block list.", "custom"},
        {"badads.example", false, "Not on any list you use.", std::nullopt},
        {"cdn.evil.example", true, "Listed in the Malware and phishing blocklist.",
         "malware_phishing"},
        {"metrics.example", false, "Not on any list you use.", std::nullopt},
    };
    for (const auto& c : cases) {
        auto verdict = ask(c.name);
        EXPECT_EQ(verdict.blocked, c.blocked) << c.name;
        EXPECT_EQ(verdict.reason, c.reason) << c.name;
        auto events = access->dnsLive();
        // This has to stop the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().name, c.name);
        EXPECT_EQ(events.back().category, c.category) << c.name;
        EXPECT_EQ(events.back().qtype, "A");
        EXPECT_EQ(events.back().appName, identityOf(asker).displayName);
    }
    const Counters counters = access->counters();
    EXPECT_EQ(counters.dnsQueriesToday, static_cast<std::int64_t>(cases.size()));
    // The four are old.example, ads.example, sub.ads.example and cdn.evil.example. The other four
    // questions count as queries but not as blocked.
    EXPECT_EQ(counters.dnsBlockedToday, 4);
    dispatcher.advance(2.5);
    EXPECT_EQ(historyRows(dir.path(), "dns_events"), 4);  // only blocked look-ups
}

TEST_F(DNSTest, QueriesPassUnjudgedWhileFilteringIsOffOrFromTheMaker) {
    // evil.example is on a chosen list, so it passes here just because the switch is off.
    access->editPolicy([](Policy& p) { p.dns.enabled = false; });
    auto verdict = ask("evil.example");
    EXPECT_FALSE(verdict.blocked);
    EXPECT_EQ(verdict.reason, "");
    EXPECT_TRUE(access->dnsLive().empty());
    // The query is still counted and the use of its server is still stamped. What falls away is
    // the judgement, with its reason and its live event.
    EXPECT_EQ(access->counters().dnsQueriesToday, 1);
    EXPECT_EQ(access->upstreamUse("192.0.2.53"), Date{dispatcher.clock().now()});

    access->editPolicy([](Policy& p) { p.dns.enabled = true; });
    auto vpn = makerApp("net.velmoravpn.vpn", "/Applications/VelmoraVPN.app/Contents/MacOS/V");
    // Filtering is on again, so this pass comes from who is asking. The question still adds to the
    // day's count.
    EXPECT_FALSE(core->dnsVerdict(question("evil.example"), vpn, "192.0.2.53").blocked);
    EXPECT_TRUE(access->dnsLive().empty());

    // A question that could not be read, or an empty name, is not even counted.
    core->dnsVerdict(std::nullopt, asker, "192.0.2.53");
    core->dnsVerdict(question(""), asker, "192.0.2.53");
    // The two are the question asked while filtering was off and the one from the VPN app.
    EXPECT_EQ(access->counters().dnsQueriesToday, 2);
}

TEST_F(DNSTest, ProfileOverrideSwitchesFilteringOn) {
    access->editPolicy([](Policy& p) {
        p.dns.enabled = false;
        p.profilesEnabled = true;
        for (auto& profile : p.profiles) {
            if (profile.id == "public") profile.dnsFiltering = true;
        }
    });
    // Turning profiles on is not enough: until the network's profile is "public", the stored
    // setting decides, and it is off.
    EXPECT_FALSE(ask("evil.example").blocked);
    access->setNetworkProfile("public");
    EXPECT_TRUE(ask("evil.example").blocked);
}

TEST_F(DNSTest, LiveListsKeepTheNewestEvents) {
    // The questions run from host0 to host300, one more than the live list holds, so host0 is
    // pushed out and host1 becomes the oldest.
    for (int i = 0; i < 301; ++i) ask("host" + std::to_string(i) + ".example");
    auto events = access->dnsLive();
    ASSERT_EQ(events.size(), 300u);
    EXPECT_EQ(events.front().name, "host1.example");
    // The count of new events has its own, lower limit of 200 and does not follow the 300 of the
    // live list.
    EXPECT_EQ(access->dnsNewCount(), 200u);
    dispatcher.advance(2.5);
    // None of the names is on a list, so nothing is written even after the timers have had time to
    // run.
    EXPECT_EQ(historyRows(dir.path(), "dns_events"), 0);
}

// A response to a query for `name` with A records for both addresses.
Bytes answerWithTwoAddresses() {
    Bytes m = {0x12, 0x34, 0x81, 0x80, 0, 1, 0, 2, 0, 0, 0, 0};
    const std::vector<std::uint8_t> name = {3,   'c', 'd', 'n', 7,   'e', 'x',
                                            'a', 'm', 'p', 'l', 'e', 0};
    m.insert(m.end(), name.begin(), name.end());
    m.insert(m.end(), {0, 1, 0, 1});
    for (std::uint8_t last : {7, 8}) {
        m.insert(m.end(), {0xc0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 198, 51, 100, last});
    }
    return m;
}

TEST_F(DNSTest, AnswersTeachHostNamesForLaterFlows) {
    core->learnAnswers("cdn.example", answerWithTwoAddresses());
    EXPECT_EQ(access->learnedHost("198.51.100.7"), "cdn.example");
    EXPECT_EQ(access->learnedHost("198.51.100.8"), "cdn.example");
    // The flow brings just an address, so the host in its record can come from nowhere but the
    // learned answers, and it is marked as inferred.
    auto flow = flowTo(unsignedApp("viewer"), "198.51.100.8");
    inject(flow);
    auto record = access->record(flow.identifier);
    EXPECT_EQ(record->remoteHost, "cdn.example");
    EXPECT_TRUE(record->hostIsInferred);
    // Three bytes are too short for a DNS header. Such a message must add nothing, so the count
    // stays at the two addresses above.
    core->learnAnswers("nothing.example", Bytes{1, 2, 3});
    EXPECT_EQ(access->learnedCount(), 2u);
}

}  // namespace
}  // namespace velmora
