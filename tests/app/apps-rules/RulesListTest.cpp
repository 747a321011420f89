/*
 * Checks the plain functions behind the rules screen: which rules are listed and in what order, a
 * row's detail text, the icon decision, the fixed texts, and the rules made by the switch or for
 * an app. Cases build a rule with the support header's rule(), change a few fields and compare
 * what comes back, so no model or link takes part. Listed rules are told apart by their notes,
 * which named() sets and notes() reads back. Times are offsets from kNow and clock text goes
 * through the UTC calendar, so results don't depend on the machine's time zone.
 */
#include <gtest/gtest.h>

#include "RulesTestSupport.hpp"
#include "app/screens/apps-rules/RulesList.hpp"

namespace velmora::screens {
namespace {

using namespace testing;

// Keeps the order of the rules, so comparing the result with a list checks the order as well as
// the selection.
std::vector<std::string> notes(const std::vector<FirewallRule>& rules) {
    std::vector<std::string> out;
    for (const auto& r : rules) out.push_back(r.note);
    return out;
}

// Works on its own copy, so the caller's rule keeps its note.
FirewallRule named(FirewallRule r, std::string note) {
    r.note = std::move(note);
    return r;
}

TEST(RulesList, OrderIsTemporaryNewestFirstThenSpecificityActionAndNewest) {
    // The last argument is the age of the modification in seconds, so a larger number means an
    // older rule. At 50 this one is older than each domain rule (1 to 9) and is still expected
    // above them: specificity is compared before age.
    auto appHost = rule(RuleAction::allow, RemoteMatch::host("api.example.com"), 50);
    appHost.appKey = "app";
    auto tempSpecific = rule(RuleAction::allow, RemoteMatch::host("a.example.com"), 100);
    tempSpecific.expires = kNow + 600;
    // Matches any remote but was modified 10 seconds ago against 100 for the host rule, and is
    // expected first. Among temporary rules age decides, not specificity.
    auto tempBroad = rule(RuleAction::allow, RemoteMatch::any(), 10);
    tempBroad.expires = kNow - 600;  // a past end still counts as temporary
    const std::vector<FirewallRule> rules = {
        named(rule(RuleAction::allow, RemoteMatch::domain("example.com"), 1), "domain allow"),
        named(rule(RuleAction::block, RemoteMatch::domain("example.com"), 5), "domain block old"),
        named(rule(RuleAction::block, RemoteMatch::domain("example.com"), 2), "domain block new"),
        named(rule(RuleAction::ask, RemoteMatch::domain("example.org"), 9), "domain ask"),
        named(appHost, "app host"),
        named(tempSpecific, "temp specific old"),
        named(tempBroad, "temp broad new"),
    };
    // The four domain rules show the last two keys. Block comes before ask and ask before allow,
    // so the allow is last although it is the newest at 1. Age only splits the two blocks, 2
    // before 5.
    EXPECT_EQ(notes(visibleRules(rules, "", std::nullopt)),
              (std::vector<std::string>{"temp broad new", "temp specific old", "app host",
                                        "domain block new", "domain block old", "domain ask",
                                        "domain allow"}));
}

TEST(RulesList, FilterAndSearch) {
    auto mail = rule(RuleAction::ask, RemoteMatch::host("mail.example.com"));
    mail.appKey = "mail";
    mail.appName = "Mail";
    const std::vector<FirewallRule> rules = {
        named(rule(RuleAction::block, RemoteMatch::host("ads.example.net")), "Trackers"),
        named(mail, "work"),
        named(rule(RuleAction::allow, RemoteMatch::ip("203.0.113.9")), "printer"),
    };
    struct Case {
        const char* query;
        std::optional<RuleAction> filter;
        std::vector<std::string> shown;
    };
    // A rule must pass both the query and the filter: "mail" finds the mail rule, but its action
    // is ask, so the same query with the block filter shows nothing.
    const Case cases[] = {
        {"", std::nullopt, {"Trackers", "work", "printer"}},
        {"", RuleAction::ask, {"work"}},
        {"", RuleAction::allow, {"printer"}},
        {"TRACK", std::nullopt, {"Trackers"}},   // found in the note, any letter case
        {"mail", std::nullopt, {"work"}},        // found in the summary
        {"mail", RuleAction::block, {}},
        {"203.0.113", std::nullopt, {"printer"}},
        {"mail ", std::nullopt, {"work"}},       // "Ask Mail · outbound": a space follows
        {"example.com ", std::nullopt, {}},      // the name ends the summary
        {"nothing like it", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto shown = notes(visibleRules(rules, c.query, c.filter));
        // Both sides are sorted because only the selection matters here; the order has its own
        // test.
        std::sort(shown.begin(), shown.end());
        auto expected = c.shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
    }
}

TEST(RulesList, DetailLine) {
    // Names are looked up by id. "gone" is left out on purpose, to show that an id without a
    // profile is printed as it stands.
    const std::vector<NetworkProfile> profiles = {{.id = "home", .name = "Home"},
                                                  {.id = "work", .name = "Work"}};
    struct Case {
        std::optional<Date> expires;
        std::optional<std::vector<std::string>> profiles;
        std::string note;
        std::string line;
    };
    // kNow is 08:00 on 15 January, so an end one hour later reads as a bare time, while one two
    // days later also gets its date. Parts that are empty drop out together with their separator.
    // Profile names follow the rule's own list, hence "Work, Home", and the note is not trimmed:
    // of the two spaces before "spaced", one belongs to the separator and one to the note.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "", ""},
        {kNow + 3600, std::vector<std::string>{"home", "gone"}, "for the trip",
         "Until 09:00 \u00B7 Only on Home, gone \u00B7 for the trip"},
        {kNow + 2 * 86400, std::nullopt, "", "Until 17 Jan 08:00"},
        {kNow - 60, std::nullopt, "", "Until 07:59"},  // a past end reads the same way
        {std::nullopt, std::vector<std::string>{}, "", ""},  // an empty list names no profile
        {std::nullopt, std::vector<std::string>{"work", "home"}, " spaced ",
         "Only on Work, Home \u00B7  spaced "},
    };
    for (const auto& c : cases) {
        auto r = rule(RuleAction::block);
        r.expires = c.expires;
        r.profileIDs = c.profiles;
        r.note = c.note;
        EXPECT_EQ(ruleDetailLine(r, profiles, utcCalendar()), c.line);
    }
}

TEST(RulesList, EnclosingAppBundleAndIcon) {
    // The result is the path up to and including the .app folder, with repeated slashes collapsed,
    // or nothing when no such folder is on the way.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/Applications/Mail.app/Contents/MacOS/Mail", "/Applications/Mail.app"},
        {"//opt//Tool.app/bin/tool", "/opt/Tool.app"},
        {"/usr/bin/firefox", std::nullopt},
        {"/opt/Thing.APP/run", std::nullopt},  // case-sensitive
        {"", std::nullopt},
    };
    for (const auto& [path, bundle] : cases) EXPECT_EQ(enclosingAppBundle(path), bundle) << path;

    auto r = rule(RuleAction::block);
    r.appPath = "/usr/bin/curl";
    EXPECT_FALSE(showsAppIcon(r));  // a path without a key
    r.appKey = "path:/usr/bin/curl";
    EXPECT_TRUE(showsAppIcon(r));
}

TEST(RulesList, Texts) {
    EXPECT_EQ(provenanceLabel(RuleProvenance::builtIn), "Built-in");
    EXPECT_EQ(provenanceLabel(RuleProvenance::user), "You");
    EXPECT_EQ(provenanceLabel(RuleProvenance::imported), "Imported");
    EXPECT_EQ(provenanceLabel(RuleProvenance::prompt), "From a prompt");
    EXPECT_EQ(provenanceLabel(RuleProvenance::policy), "Policy");
    EXPECT_EQ(emptyRulesText(false),
              "No rules yet. Apps follow your New apps setting. Add a rule, or answer a prompt "
              "with Always.");
    EXPECT_EQ(emptyRulesText(true), "No rules match.");
    EXPECT_EQ(precedenceToggleText(true), "Hide how rules are applied");
    EXPECT_EQ(precedenceToggleText(false), "How rules are applied");

    // The reset counts every rule; the replace message only those that an import replaces.
    std::vector<FirewallRule> rules(5, rule(RuleAction::block));
    // Three of the five rules become built-in, which leaves two for the replace message while the
    // reset still counts five.
    for (int i = 0; i < 3; ++i) rules[i].provenance = RuleProvenance::builtIn;
    EXPECT_EQ(resetMessage(rules.size()),
              "All 5 rules are deleted and settings go back to their defaults. Export your rules "
              "first if you might want them back.");
    EXPECT_EQ(replaceMessage(replacedRuleCount(rules)),
              "Your 2 current rules will be replaced. Settings aren't changed.");
    EXPECT_EQ(replaceButton(7), "Replace with 7 imported rules");

    // Asserted rather than expected, since the lines below index into the list.
    ASSERT_EQ(precedenceLines().size(), 11u);
    EXPECT_EQ(precedenceLines()[0],
              "Always allowed: traffic that stays on this computer, VelmoraVPN (verified "
              "signature) and the system services it needs to connect: DNS, network setup, time "
              "and the system's VPN agents.");
    EXPECT_EQ(precedenceLines()[7], "Temporary rules, newest first.");
    EXPECT_EQ(precedenceLines()[9], "Debian software, if Trust Debian software is on.");
    EXPECT_EQ(precedenceFootnote(),
              "Host-name rules only match when the system reports the name. Apps that connect "
              "straight to an IP address are matched by address rules.");
}

TEST(RulesList, SwitchingChangesOnlyEnabled) {
    // Modified 30 seconds ago, so a switch that stamped the current time would show up as a
    // difference.
    auto r = rule(RuleAction::allow, RemoteMatch::host("a.example"), 30);
    auto off = switchedRule(r, false);
    EXPECT_FALSE(off.enabled);
    // With the flag put back, comparing whole rules covers the other fields without naming them.
    off.enabled = true;
    EXPECT_EQ(off, r);
}

TEST(RulesList, NewRuleForAnApp) {
    std::unordered_map<std::string, AppProfile> apps{{"k", otherApp("k", "Firefox")}};
    // A key that isn't in the map gives no rule, rather than one with an empty app.
    EXPECT_FALSE(newRuleForApp(apps, "unknown", kNow));
    auto made = newRuleForApp(apps, "k", kNow);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->appKey, "k");
    EXPECT_EQ(made->appName, "Firefox");
    // Path and hash are copied from the app's identity, which otherApp() fills as "/usr/bin/" plus
    // the name and a fixed hash.
    EXPECT_EQ(made->appPath, "/usr/bin/Firefox");
    EXPECT_EQ(made->appCDHash, "abc123");
    EXPECT_EQ(made->direction, RuleDirection::outbound);
    EXPECT_EQ(made->action, RuleAction::block);
    EXPECT_EQ(made->remote, RemoteMatch::any());
    EXPECT_EQ(made->port, PortMatch::any());
    EXPECT_EQ(made->proto, RuleProtocol::any);
    EXPECT_TRUE(made->enabled);
    // Neither an end nor a profile list is set, so the new rule starts out permanent and not tied
    // to a profile.
    EXPECT_FALSE(made->expires);
    EXPECT_FALSE(made->profileIDs);
    EXPECT_EQ(made->provenance, RuleProvenance::user);
    EXPECT_EQ(made->created, kNow);
}

}  // namespace
}  // namespace velmora::screens
