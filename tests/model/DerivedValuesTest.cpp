// Defaults, labels, scores and summaries of the model types.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "model/Model.hpp"

namespace velmora {
namespace {

// The bytes are spelled out as hex escapes so the text does not depend on the source encoding. A
// hex escape takes in every hex digit that follows it, and the space after B7 ends it.
const std::string kDot = " \xC2\xB7 ";  // space, U+00B7, space
// The three UTF-8 bytes of U+2013, which stands between the two ends of a port range in labels and
// summaries.
const std::string kEnDash = "\xE2\x80\x93";

// A rule with its app, direction, host, port and protocol all narrowed. The score tests start from
// it and change one aspect at a time, so a changed score can be traced to that aspect.
FirewallRule appRule() {
    return FirewallRule{.appKey = "k",
                        .appName = "Safari",
                        .direction = RuleDirection::outbound,
                        .remote = RemoteMatch::host("example.com"),
                        .port = PortMatch::single(443),
                        .proto = RuleProtocol::tcp};
}

// The score adds up what each narrowed field contributes, and a field left at any adds nothing. A
// bare rule scores 1 only because its direction defaults to outbound.
TEST(FirewallRuleDerived, Specificity) {
    struct Case {
        FirewallRule rule;
        std::int64_t score;
    };
    // Widening only the direction takes one point off the full rule, from 16 to 15.
    FirewallRule anyDirection = appRule();
    anyDirection.direction = RuleDirection::any;
    // Enabled state, expiry, action and profiles differ from the plain rule here, yet the score
    // must stay at 16, since they do not narrow which traffic the rule matches.
    FirewallRule disabledTemporaryAllow = appRule();
    disabledTemporaryAllow.enabled = false;
    disabledTemporaryAllow.expires = Date{1};
    disabledTemporaryAllow.action = RuleAction::allow;
    disabledTemporaryAllow.profileIDs = std::vector<std::string>{"home"};
    // The rows from the local network one onwards set the direction to any, which brings the base
    // to 0, so the score shown is the weight of the one remaining field. A single address (4)
    // outranks a domain or a CIDR block (3), and those outrank the local network (2).
    const std::vector<Case> cases{
        {FirewallRule{}, 1},  // the default direction is outbound
        {FirewallRule{.direction = RuleDirection::any}, 0},
        {appRule(), 16},
        {anyDirection, 15},
        {disabledTemporaryAllow, 16},
        {FirewallRule{.direction = RuleDirection::any, .remote = RemoteMatch::localNetwork()}, 2},
        {FirewallRule{.direction = RuleDirection::any, .remote = RemoteMatch::ip("1.2.3.4")}, 4},
        {FirewallRule{.direction = RuleDirection::any, .remote = RemoteMatch::domain("a.b")}, 3},
        {FirewallRule{.direction = RuleDirection::any, .remote = RemoteMatch::cidr("1.0.0.0/8")},
         3},
        {FirewallRule{.direction = RuleDirection::any, .port = PortMatch::range(1, 2)}, 2},
        {FirewallRule{.direction = RuleDirection::any, .proto = RuleProtocol::udp}, 1},
    };
    // The summary is printed on failure to tell which row went wrong, as the rows carry no names.
    for (const auto& c : cases) EXPECT_EQ(c.rule.specificity(), c.score) << c.rule.summary();
}

// A summary runs in a fixed order: action and app, direction, remote, port, protocol. The parts
// are joined by the dot, and a remote, port or protocol of any is left out together with its dot.
// A domain gains a leading "*." because it covers subdomains.
TEST(FirewallRuleDerived, Summary) {
    FirewallRule block{.appKey = "k",
                       .appName = "N",
                       .direction = RuleDirection::outbound,
                       .remote = RemoteMatch::domain("example.com"),
                       .port = PortMatch::single(443),
                       .proto = RuleProtocol::tcp,
                       .action = RuleAction::block};
    EXPECT_EQ(block.summary(), "Block N" + kDot + "outbound" + kDot + "to *.example.com" + kDot +
                                   "port 443" + kDot + "TCP");
    // Without an app key the rule speaks of any app, while the direction is written even when it
    // is the default.
    EXPECT_EQ(FirewallRule{}.summary(), "Block Any app" + kDot + "outbound");
    // A key without a name gives the general word App, so a rule for one app is not mistaken for a
    // rule for all of them.
    EXPECT_EQ(
        (FirewallRule{.appKey = "k", .direction = RuleDirection::inbound, .action = RuleAction::ask}
             .summary()),
        "Ask App" + kDot + "inbound");
    // A name that is present but empty is used as it stands and does not fall back to App. The two
    // spaces before the dot come from this: one after Allow, one from the separator.
    EXPECT_EQ((FirewallRule{.appKey = "k", .appName = "", .action = RuleAction::allow}.summary()),
              "Allow " + kDot + "outbound");
    // Unlike the other fields, a direction of any is written out, as "in and out".
    EXPECT_EQ((FirewallRule{.direction = RuleDirection::any, .remote = RemoteMatch::localNetwork()}
                   .summary()),
              "Block Any app" + kDot + "in and out" + kDot + "to Local network");
    // A CIDR block is shown unchanged, without the "*." of a domain, and a range turns "port" into
    // "ports".
    EXPECT_EQ((FirewallRule{.remote = RemoteMatch::cidr("10.0.0.0/8"),
                            .port = PortMatch::range(1000, 2000),
                            .proto = RuleProtocol::udp}
                   .summary()),
              "Block Any app" + kDot + "outbound" + kDot + "to 10.0.0.0/8" + kDot + "ports 1000" +
                  kEnDash + "2000" + kDot + "UDP");
    // Note, enabled state and expiry leave the text alone, so a summary cannot tell a disabled or
    // temporary rule from a lasting one.
    FirewallRule noted = block;
    noted.note = "x";
    noted.enabled = false;
    noted.expires = Date{5};
    EXPECT_EQ(noted.summary(), block.summary());
}

// These texts are compared to the letter, so rewording a label means changing it here too.
TEST(FirewallRuleDerived, LabelsAndTemporary) {
    EXPECT_EQ(label(RuleProtocol::any), "Any");
    EXPECT_EQ(label(RuleProtocol::tcp), "TCP");
    EXPECT_EQ(label(RuleProtocol::udp), "UDP");
    // The label starts with a capital because it stands alone, whereas the summary writes "port
    // 443" in the middle of a line.
    EXPECT_EQ(PortMatch::single(443).label(), "Port 443");
    EXPECT_EQ(PortMatch::range(1000, 2000).label(), "Ports 1000" + kEnDash + "2000");
    EXPECT_EQ(PortMatch::any().label(), "Any port");
    EXPECT_EQ(label(InboundPolicy::rules), "Follow my rules");
    EXPECT_EQ(label(InboundPolicy::localOnly), "Local network only");
    EXPECT_EQ(label(InboundPolicy::blockAll), "Block all");
    EXPECT_EQ(label(KillSwitchMode::off), "Off");
    EXPECT_EQ(label(KillSwitchMode::vpnOnly), "VPN only");
    EXPECT_EQ(label(KillSwitchMode::strict), "Strict");

    // Only the presence of an expiry counts; it is not compared with the clock. Date{0} is the
    // start of 1970 and still makes the rule temporary.
    EXPECT_FALSE(FirewallRule{}.isTemporary());
    EXPECT_TRUE(FirewallRule{.expires = Date{0}}.isTemporary());  // past still counts
}

// The clock is read before the rule is built, which gives the creation time a lower bound without
// needing a fixed clock.
TEST(FirewallRuleDerived, FreshRuleDefaults) {
    Date before = Date::now();
    FirewallRule rule;
    // Each default construction draws its own id, so two rules with otherwise equal fields still
    // differ.
    EXPECT_NE(rule.id, FirewallRule{}.id);
    // Index 14 is the first digit of the third group: 8 digits, a hyphen, 4 digits and a hyphen
    // come before it.
    EXPECT_EQ(rule.id.string()[14], '4');  // version 4
    // The two times must be exactly equal, which two separate clock readings would not guarantee.
    EXPECT_EQ(rule.created, rule.modified);
    EXPECT_GE(rule.created, before);
    EXPECT_EQ(rule.direction, RuleDirection::outbound);
    EXPECT_EQ(rule.action, RuleAction::block);
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.provenance, RuleProvenance::user);
    EXPECT_TRUE(rule.note.empty());
}

// Vendor status takes both the right kind of signer and the exact team ID. It also decides the
// label, as a vendor-signed app gets the vendor text in place of the one for its signer kind.
TEST(AppIdentityDerived, VendorSignedAndTrustLabel) {
    struct Case {
        SignerKind signer;
        std::optional<std::string> teamID;
        bool vendor;
        std::string_view label;
    };
    // The same team ID with an apple or ad-hoc signer does not count, nor does a lower-case
    // spelling of it with an accepted signer. Those rows keep the label of their signer kind.
    const std::vector<Case> cases{
        {SignerKind::developerID, "K8RW2TF417", true, "VelmoraVPN (verified)"},
        {SignerKind::appStore, "K8RW2TF417", true, "VelmoraVPN (verified)"},
        {SignerKind::developerID, std::nullopt, false, "Identified developer"},
        {SignerKind::apple, "K8RW2TF417", false, "Debian"},
        {SignerKind::appStore, "k8rw2tf417", false, "App store"},
        {SignerKind::adhoc, "K8RW2TF417", false, "Ad-hoc signature (no developer)"},
        {SignerKind::unsigned_, std::nullopt, false, "Not signed"},
        {SignerKind::invalid, std::nullopt, false, "Signature doesn't validate"},
        {SignerKind::kernel, std::nullopt, false, "Linux kernel"},
    };
    for (const auto& c : cases) {
        AppIdentity identity{
            .key = "k", .displayName = "d", .teamID = c.teamID, .path = "/p", .signer = c.signer};
        // Two signer kinds occur in more than one row, so the printed kind has to be read together
        // with the expected value to find the row.
        EXPECT_EQ(identity.isVendorSigned(), c.vendor) << toString(c.signer);
        EXPECT_EQ(identity.trustLabel(), c.label) << toString(c.signer);
    }
}

TEST(EnumerationTexts, RawTextsAndCaseLists) {
    // The enumerator needs its underscore because unsigned is a C++ keyword; the text form drops
    // it.
    EXPECT_EQ(toString(SignerKind::unsigned_), "unsigned");
    EXPECT_EQ(toString(SignerKind::developerID), "developerID");
    EXPECT_EQ(fromString<NetScope>("localNetwork"), NetScope::localNetwork);
    // Matching respects letter case, and an unknown text gives an empty result instead of an
    // exception.
    EXPECT_EQ(fromString<NetScope>("LocalNetwork"), std::nullopt);
    EXPECT_EQ(fromString<VPNLinkState>("otherVPN"), VPNLinkState::otherVPN);
    EXPECT_EQ(fromString<InboundPolicy>("blockAll"), InboundPolicy::blockAll);
    EXPECT_EQ(fromString<HistoryQuery::Kind>("appTotals"), HistoryQuery::Kind::appTotals);
    // The list is compared element by element, so this pins the order of the cases as well as
    // their presence.
    EXPECT_EQ(allCases<PromptDuration>(),
              (std::array{PromptDuration::once, PromptDuration::fiveMinutes,
                          PromptDuration::oneHour, PromptDuration::always}));
    EXPECT_EQ(allCases<PromptScope>(),
              (std::array{PromptScope::thisDestination, PromptScope::anyDestination}));
    EXPECT_EQ(allCases<RuleDirection>().size(), 3u);
    // A month is counted as 30 days: 30 * 86400 = 2592000.
    EXPECT_EQ(seconds(HistoryWindow::month), 2592000);
}

TEST(PolicyDerived, DefaultsAndProfileLookup) {
    const Policy& defaults = Policy::defaults();
    // Comparing addresses shows that both calls return the same object, not merely equal ones.
    EXPECT_EQ(&defaults, &Policy::defaults());  // made once
    EXPECT_EQ(defaults.schemaVersion, 2);
    EXPECT_EQ(defaults.settings, FirewallSettings{});
    EXPECT_EQ(defaults.settings.newAppMode, NewAppMode::allowAndNotify);
    EXPECT_EQ(defaults.settings.askFallback, RuleAction::allow);
    EXPECT_EQ(defaults.settings.historyRetentionDays, 7);
    EXPECT_FALSE(defaults.settings.rulesPausedUntil.has_value());
    EXPECT_TRUE(defaults.rules.empty());
    EXPECT_FALSE(defaults.dns.enabled);
    EXPECT_EQ(defaults.dns.categories,
              (std::vector<std::string>{"ads_trackers", "malware_phishing"}));
    EXPECT_TRUE(defaults.dns.blockBypass);
    EXPECT_TRUE(defaults.networks.empty());
    // This is the id of the third built-in profile, the one that blocks all inbound traffic and
    // the local network, so an unfamiliar network starts under the strictest of the three.
    EXPECT_EQ(defaults.newNetworkProfile, "public");
    EXPECT_TRUE(defaults.profilesEnabled);

    const auto& builtIns = NetworkProfile::builtIns();
    ASSERT_EQ(builtIns.size(), 3u);
    // The order matters too, since the checks below go by index.
    EXPECT_EQ(defaults.profiles, builtIns);
    EXPECT_EQ(builtIns[0], (NetworkProfile{.id = "home",
                                           .name = "Home",
                                           .inbound = InboundPolicy::rules,
                                           .allowLocalNetwork = true}));
    EXPECT_EQ(builtIns[1], (NetworkProfile{.id = "work",
                                           .name = "Work",
                                           .inbound = InboundPolicy::localOnly,
                                           .allowLocalNetwork = true}));
    EXPECT_EQ(builtIns[2], (NetworkProfile{.id = "public",
                                           .name = "Public",
                                           .inbound = InboundPolicy::blockAll,
                                           .allowLocalNetwork = false}));

    // The lookup goes by id and not by display name, so "Work" finds nothing although a profile
    // bears that name.
    EXPECT_EQ(defaults.profile("work")->name, "Work");
    EXPECT_FALSE(defaults.profile("Work").has_value());
    // No id at all is a valid question and yields no profile.
    EXPECT_FALSE(defaults.profile(std::nullopt).has_value());
    // Ids are not forced to be unique. With two entries for "home", the first in the list wins and
    // the appended one stays hidden.
    Policy twice = defaults;
    twice.profiles.push_back(NetworkProfile{.id = "home", .name = "Second home"});
    EXPECT_EQ(twice.profile("home")->name, "Home");
}

TEST(ObservedStateDefaults, FreshValues) {
    VPNStatus vpn;
    EXPECT_EQ(vpn.state, VPNLinkState::disconnected);
    // Each optional is tested for holding a value, so one that is set by default is enough to fail
    // the line.
    EXPECT_FALSE(vpn.interface || vpn.tunnelAddress || vpn.serviceName || vpn.since ||
                 vpn.protocolHint || vpn.serverHint);
    EXPECT_TRUE(vpn.evidence.empty());
    DNSStatus dns;
    EXPECT_FALSE(dns.proxyRunning || dns.filtering);
    EXPECT_EQ(dns.queriesToday + dns.blockedToday, 0);
    EXPECT_TRUE(dns.upstream.empty() && dns.lists.empty());
    EXPECT_EQ(NetworkStatus{}, (NetworkStatus{.isWiFi = false, .isNew = false}));
    // This is the start of the year 4001 in UTC, a whole number of seconds that a double holds
    // exactly.
    EXPECT_EQ(Date::distantFuture().secondsSince1970, 64092211200.0);

    // The identifier joins the direction and the destination, which keeps the two directions of
    // one host apart when both appear in a list.
    DestinationTotal inbound{.destination = "example.com", .direction = FlowDirection::inbound};
    DestinationTotal outbound = inbound;
    outbound.direction = FlowDirection::outbound;
    EXPECT_EQ(inbound.identifier(), "inbound|example.com");
    EXPECT_EQ(outbound.identifier(), "outbound|example.com");
}

// Counters belong to the local calendar day; the time zone is fixed for the test.
class LocalDay : public ::testing::Test {
  protected:
    // The old value is copied first, because the pointer from getenv may no longer be valid once
    // setenv has changed the variable. The call to tzset makes the C library take up the new zone.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        if (old) saved_ = old;
        hadTZ_ = old != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    // The zone belongs to the whole process, so it has to be put back for the tests that run
    // afterwards. A variable that was not set before is removed again rather than left with an
    // empty value.
    void TearDown() override {
        if (hadTZ_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::string saved_;
    // Tells a TZ that was set to an empty text from one that was not set, which the saved text
    // alone cannot do.
    bool hadTZ_ = false;
};

TEST_F(LocalDay, CountersStartAtLocalMidnight) {
    // 2026-03-10 22:59 UTC is 23:59 in Berlin; two minutes later it is the next local day.
    Date lateEvening{1773183540};
    // The two moments are 120 seconds apart, but the second falls at 00:01 on 11 March in Berlin,
    // so they belong to different days.
    Counters late = Counters::freshDay(lateEvening);
    Counters early = Counters::freshDay(lateEvening + 120);
    // Going back 23 hours and 59 minutes from 23:59 gives local midnight, 86340 seconds earlier.
    EXPECT_EQ(late.dayStart, Date{1773183540 - 23 * 3600 - 59 * 60});
    EXPECT_EQ(early.dayStart - late.dayStart, 86400.0);
    EXPECT_EQ(late.allowedToday + late.blockedToday + late.promptsToday + late.dnsQueriesToday +
                  late.dnsBlockedToday,
              0);
    // The day summer time begins has 23 hours.
    Date afterSwitch{1774742400};  // 2026-03-29 00:00 UTC, 01:00 in Berlin
    // Midnight UTC on 30 March is 02:00 in Berlin. The two local midnights are 23:00 UTC on the
    // 28th and 22:00 UTC on the 29th, 23 hours apart, so adding 86400 to a day start would miss
    // the next one.
    Date nextDay = afterSwitch + 86400;
    EXPECT_EQ(startOfLocalDay(nextDay) - startOfLocalDay(afterSwitch), 23 * 3600.0);
    EXPECT_EQ(Counters{}.dayStart, startOfLocalDay(Date::now()));
}

}  // namespace
}  // namespace velmora
