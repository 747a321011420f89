// The DNS filtering screen: the status chip and figures, the blocklist rows, and the edits
// the screen sends through the model.
#include <gtest/gtest.h>

#include "app/screens/protection/DNSScreen.hpp"
#include "app/screens/protection/DNSTexts.hpp"
#include "protection/ProtectionHarness.hpp"

namespace velmora::protection {
namespace {

using testing::fixtures::kNow;

// Everything but the id, the name and the DNS choice keeps its default. A `dns` of nullopt means
// the profile has no choice of its own, which is a different case from an explicit false.
NetworkProfile profileNamed(std::string id, std::string name, std::optional<bool> dns) {
    NetworkProfile p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.dnsFiltering = dns;
    return p;
}

// The order of the rules shows in the rows. The first has the proxy enabled and running, yet reads
// "Off", so whether anything wants filtering is settled before the proxy is looked at.
TEST(DNSStatus, TheChipReadsTheFirstRuleThatApplies) {
    struct Case {
        const char* what;
        bool dnsOn;
        std::optional<bool> profileDNS;  // the current network's profile, "Work"
        bool proxyEnabled, proxyRunning, filtering;
        const char* label;
        Tone tone;
    };
    // Neighbouring rows isolate one input. "On through the profile" and "on everywhere" differ in
    // the main switch alone, and the profile is named just while that switch is off. The last two
    // differ in `profileDNS` alone: false names the profile, while nullopt with the main switch on
    // speaks of the network.
    const Case cases[] = {
        {"nothing wants it", false, std::nullopt, true, true, false, "Off", Tone::warning},
        {"a profile wants it, the proxy is off", false, true, false, false, false,
         "Waiting for approval", Tone::warning},
        {"the proxy starts", true, std::nullopt, true, false, false, "Starting\u2026",
         Tone::warning},
        {"on through the profile", false, true, true, true, true, "On for the Work profile",
         Tone::secure},
        {"on everywhere", true, true, true, true, true, "Filtering", Tone::secure},
        {"off on the profile", true, false, true, true, false, "Off on the Work profile",
         Tone::warning},
        {"off on this network", true, std::nullopt, true, true, false, "Off on this network",
         Tone::warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppState s = AppState::initial(kNow);
        s.policy.dns.enabled = c.dnsOn;
        s.policy.profilesEnabled = true;
        // The id here must match `network.profileID` below, or the `profileDNS` column would not
        // belong to the current network.
        s.policy.profiles = {profileNamed("work", "Work", c.profileDNS)};
        s.network.profileID = "work";
        s.dnsProxyEnabled = c.proxyEnabled;
        s.dns.proxyRunning = c.proxyRunning;
        s.dns.filtering = c.filtering;
        EXPECT_EQ(dnsStatusLabel(s), c.label);
        EXPECT_EQ(dnsStatusTone(s), c.tone);
    }
}

TEST(DNSStatus, AskAgainOnlyWhileTheSwitchIsOnAndTheProxyOff) {
    AppState s = AppState::initial(kNow);
    s.dnsProxyEnabled = false;
    EXPECT_FALSE(dnsAskAgainShown(s));
    s.policy.dns.enabled = true;
    EXPECT_TRUE(dnsAskAgainShown(s));
    s.dnsProxyEnabled = true;
    EXPECT_FALSE(dnsAskAgainShown(s));
}

TEST(DNSStatus, FiguresAndTheirTones) {
    AppState s = AppState::initial(kNow);
    BlocklistState lists;
    auto rows = dnsStatusRows(s, lists, kNow);
    // Stops the test here if the count is wrong, since the indexes below would read past the end.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].label, "DNS server");
    EXPECT_EQ(rows[0].value, "\u2014");
    EXPECT_EQ(rows[1].value, "0");
    EXPECT_EQ(rows[2].tone, std::nullopt);  // nothing blocked yet
    EXPECT_EQ(rows[3].label, "Lists updated");
    EXPECT_EQ(rows[3].value, "Not yet");

    // Two servers are given and the row shows the first one. The connected tunnel adds the " ·
    // VelmoraVPN" part to it.
    s.dns.upstream = {"192.168.1.1", "1.1.1.1"};
    s.vpn.state = VPNLinkState::connected;
    s.counters.dnsQueriesToday = 12345;
    s.counters.dnsBlockedToday = 1;
    // The time is passed in rather than read from a clock, so 120 seconds before kNow reads "2 min
    // ago" on any run.
    lists.lastCheck = kNow - 120;
    rows = dnsStatusRows(s, lists, kNow);
    EXPECT_EQ(rows[0].value, "192.168.1.1 \u00B7 VelmoraVPN");
    EXPECT_EQ(rows[1].value, "12,345");
    EXPECT_EQ(rows[2].value, "1");
    EXPECT_EQ(rows[2].tone, Tone::secure);
    EXPECT_EQ(rows[3].value, "2 min ago");
}

TEST(DNSBlocklists, RowsUpdateButtonAndCategoryOrder) {
    AppState s = AppState::initial(kNow);
    s.policy.dns.categories = {"malware_phishing"};
    // The list's id ties it to the second row, where its 123456 appears as "123,456 domains." The
    // first row has no list entry and so says "Not downloaded yet."
    s.dns.lists = {DNSListInfo{"malware_phishing", 3, 123456, kNow}};
    const auto rows = dnsCategoryRows(s);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "Ads and trackers");
    EXPECT_EQ(rows[0].subtitle,
              "Advertising networks and cross-site trackers. Not downloaded yet.");
    EXPECT_FALSE(rows[0].on);
    EXPECT_TRUE(rows[1].on);
    EXPECT_TRUE(rows[1].subtitle.ends_with(" 123,456 domains."));
    EXPECT_FALSE(rows[1].last);
    EXPECT_TRUE(rows[2].last);

    // Switched off and on again, a category moves to the end.
    DNSSettings dns;
    // The repeated entry checks that switching a category off removes all its copies, not just the
    // first.
    dns.categories = {"ads_trackers", "telemetry", "ads_trackers"};
    dns = withCategory(dns, "ads_trackers", false);
    EXPECT_EQ(dns.categories, std::vector<std::string>{"telemetry"});
    // Switching on drops an existing entry before appending, so nothing is listed twice. From
    // {telemetry}, adding ads_trackers gives {telemetry, ads_trackers}; adding telemetry again
    // moves it behind, giving {ads_trackers, telemetry}.
    dns = withCategory(withCategory(dns, "ads_trackers", true), "telemetry", true);
    EXPECT_EQ(dns.categories, (std::vector<std::string>{"ads_trackers", "telemetry"}));

    BlocklistState lists;
    EXPECT_EQ(updateButtonLabel(lists), "Update now");
    EXPECT_FALSE(updateButtonEnabled(s, lists));  // nothing wants filtering
    s.policy.profiles[1].dnsFiltering = true;     // a profile wants it
    EXPECT_TRUE(updateButtonEnabled(s, lists));
    EXPECT_NE(dnsStatusLabel(s), "Off");
    // Filtering is still wanted at this point, so the running update alone is what disables the
    // button.
    lists.updating = true;
    EXPECT_EQ(updateButtonLabel(lists), "Updating\u2026");
    EXPECT_FALSE(updateButtonEnabled(s, lists));
}

// The order of the members matters: the screen is built from the harness's model and its callback
// writes to `checks`, so both must exist before it and outlive it.
struct DNSScreenTest : ::testing::Test {
    testing::ProtectionHarness h;
    std::vector<bool> checks;
    DNSScreen screen{*h.model, [this](bool force) { checks.push_back(force); }};

    void reply() {
        h.answerAll();
        h.run();
    }
};

TEST_F(DNSScreenTest, SwitchingOnSendsThenAlignsTheProxyThenForcesACheck) {
    // Drops the checks recorded while the harness started, so the comparisons below count just
    // those the screen causes.
    h.recorded.blocklistChecks.clear();
    screen.setFilteringOn(true);
    EXPECT_TRUE(h.state().policy.dns.enabled);  // at once
    auto sent = h.pending<FilterCommand::SetDNS>();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->dns.enabled);
    // The proxy request waits for the reply: until the command is answered, the model shows the
    // switch as on but has asked nothing of the proxy.
    EXPECT_TRUE(h.extensions.dnsProxyRequests.empty());
    reply();
    EXPECT_EQ(h.extensions.dnsProxyRequests, std::vector<bool>{true});
    EXPECT_EQ(h.recorded.blocklistChecks, std::vector<bool>{true});

    // Every other edit never forces a check.
    screen.setCategory("telemetry", true);
    screen.setBlockBypass(false);
    screen.setFilteringOn(false);
    reply();
    // The list still holds the one entry from switching on; a check caused by any of the three
    // edits would have added a second.
    EXPECT_EQ(h.recorded.blocklistChecks, std::vector<bool>{true});
    EXPECT_EQ(h.state().policy.dns.categories.back(), "telemetry");
    EXPECT_FALSE(h.state().policy.dns.blockBypass);
}

TEST_F(DNSScreenTest, TypedDomainsAreRefusedWithAToastOrPlacedAndTheFieldEmptied) {
    screen.newDomain = "not a domain";
    screen.addDomain();
    EXPECT_EQ(h.toastText(), "That doesn't look like a domain name.");
    EXPECT_EQ(h.state().toast->tone, Tone::danger);
    // A refused text stays in the field, so the user can correct it instead of typing it again.
    EXPECT_EQ(screen.newDomain, "not a domain");
    EXPECT_TRUE(h.link.commands.empty());

    screen.newDomain = "";  // Return in an empty field
    screen.addDomain();
    EXPECT_TRUE(h.link.commands.empty());

    // The text is normalised before it is stored: the outer spaces, the "*." prefix and the final
    // dot go, and capitals become small letters, which leaves "ads.example.com".
    screen.newDomain = " *.Ads.Example.com. ";
    screen.addTo = ListKind::allow;
    screen.addDomain();
    EXPECT_EQ(screen.newDomain, "");
    ASSERT_EQ(h.state().policy.dns.allowList.size(), 1u);
    EXPECT_EQ(h.state().policy.dns.allowList[0].domain, "ads.example.com");
    auto sent = h.pending<FilterCommand::SetDNS>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->dns, h.state().policy.dns);  // the whole settings

    // Removal takes the normalised domain together with its list.
    screen.removeEntry("ads.example.com", ListKind::allow);
    EXPECT_TRUE(h.state().policy.dns.allowList.empty());
}

TEST_F(DNSScreenTest, ALookupBlockedUnderAnAllowedParentSaysSo) {
    // The edit starts from a copy of the current settings because `apply` takes them whole; the
    // other DNS choices stay as they were.
    DNSSettings dns = h.state().policy.dns;
    dns.allowList = {DomainEntry{"example.com", kNow, std::nullopt, ""}};
    screen.apply(dns);
    reply();
    // The lookup's name is normalised too. The entry is added even though it has no effect yet,
    // because the allowed parent covers it; the warning tone tells the user so.
    screen.addFromLookup("ADS.example.com.", ListKind::block, false);
    EXPECT_EQ(h.state().policy.dns.blockList.back().domain, "ads.example.com");
    EXPECT_EQ(h.toastText(),
              "Added ads.example.com to your block list, but example.com on your allow list "
              "still lets it through.");
    EXPECT_EQ(h.state().toast->tone, Tone::warning);

    // Allowing a domain takes it off the block list, so it is never on both here. The final true
    // makes the entry temporary: it expires 3600 seconds from now, the "1 hour" of the toast.
    screen.addFromLookup("ads.example.com", ListKind::allow, true);
    EXPECT_EQ(h.toastText(), "Allowed ads.example.com for 1 hour");
    EXPECT_TRUE(h.state().policy.dns.blockList.empty());
    EXPECT_EQ(h.state().policy.dns.allowList.back().expires, h.now() + 3600);
}

}  // namespace
}  // namespace velmora::protection
