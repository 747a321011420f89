// Every command of the app: its reply, the policy it leaves in memory and on disk, and the
// stamp of its one clock reading.

#include <functional>

#include "filter/core/CommandFunctions.hpp"
#include "filter/engine/RuleValidation.hpp"
#include "filter/engine/UntilText.hpp"
#include "tests/filter/core/CoreStateTest.hpp"

namespace velmora {
namespace {

using C = FilterCommand;

// Builds an app rule with fixed text for everything but the three values a case varies. Port,
// expiry and code hash stay as FirewallRule makes them, so a case that needs one sets it on the
// returned copy, as the temporary and narrow rules of the SetAppPermission case do.
FirewallRule appRule(const std::string& key, RuleDirection direction, RuleAction action) {
    FirewallRule rule;
    rule.appKey = key;
    rule.appName = key;
    rule.direction = direction;
    rule.action = action;
    rule.note = "mine";
    return rule;
}

// Builds a rule for one remote host and no app. The note is filled in so that the
// RestoreConnectivity case can see new text put in front of it. An empty host gives a rule that
// validate refuses, which the import case uses as its bad rule.
FirewallRule hostRule(const std::string& host, RuleAction action, bool enabled = true) {
    FirewallRule rule;
    rule.remote = RemoteMatch::host(host);
    rule.action = action;
    rule.enabled = enabled;
    rule.note = "old note";
    return rule;
}

// The fixed date lets the SetDNS case see that cleaning a domain's text leaves the entry's date
// alone.
DomainEntry entry(const std::string& domain) {
    DomainEntry e;
    e.domain = domain;
    e.added = Date{1000};
    return e;
}

// One row of the table behind the parameterised test. Setup and check may be null and are then
// skipped, but command must be set. The command is a function, so it is built inside the running
// test, after setup and the clock advance, whereas the expected message is worked out when the
// table is built.
struct CommandCase {
    const char* name;
    std::function<void(FirewallCoreTestAccess&, CoreStateProbe&)> setup;
    std::function<FilterCommand()> command;
    bool ok;
    std::optional<std::string> message;
    bool saved;  // takes the saving end: `modified` is the command's time and the file is written
    std::function<void(const Policy& before, const Policy& after, CoreStateProbe&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// CommandCase. With it a failure names the case instead of dumping the bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class CoreCommandsTest : public CoreStateTest, public ::testing::WithParamInterface<CommandCase> {};

// Runs one row: setup, clock, snapshot of the policy, command, then the promises shared by all
// commands, and last the row's own check. A new command gets these shared checks just by adding a
// row.
TEST_P(CoreCommandsTest, RepliesWithTheWholePolicyAndSavesWhenItCanChange) {
    const CommandCase& c = GetParam();
    // A known old stamp, far from the test clock, makes both outcomes visible: a saving command
    // must replace 5000 with its own time, and one that doesn't save must leave the stamp as it
    // was.
    access->editPolicy([](Policy& p) { p.modified = Date{5000}; });
    if (c.setup) c.setup(*access, *probe);
    // The clock moves after setup, so anything stamped during setup is 3.25 seconds older than
    // what the command stamps. Changing this step means changing kNow too, since the checks
    // compare against that constant.
    dispatcher.advance(3.25);
    // Setup can raise the same dirty marks that the checks look at. Clearing them here, after
    // setup and before the command, means a mark seen later was raised by the command.
    probe->clearMarkers();
    const Policy before = probe->policy();
    // The manual clock stands still unless advanced, so this reading equals the one the command
    // takes and can be compared exactly, without a tolerance.
    const Date moment = now();

    CommandResult result = core->perform(c.command());

    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.message, c.message);
    // This has to be an ASSERT: the lines below dereference the optional, and refused commands
    // must carry a policy as well.
    ASSERT_TRUE(result.policy.has_value());
    const Policy after = probe->policy();
    EXPECT_EQ(*result.policy, after) << "the reply carries the policy as it is now";
    EXPECT_EQ(after.modified, c.saved ? moment : before.modified);
    // The ForgetNetwork row and the AssignNetwork row that succeeds change the list too, so they
    // also skip this check. NetworkHint expects the mark to be set and tests that in its own
    // check.
    if (after.networks == before.networks) {  // recording a network is the extension's change
        EXPECT_FALSE(probe->policyDirty()) << "a command never marks the policy for the delta";
    }
    // Compares the file with memory as a whole, so a policy written before its modified stamp was
    // set would fail here. For a row that doesn't save, the file isn't looked at; the unchanged
    // stamp is what is tested.
    if (c.saved) {
        auto saved = probe->savedPolicy(dir.path());
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(*saved, after);
    }
    if (c.check) c.check(before, after, *probe);
}

const Date kNow{1'800'000'003.25};  // the manual clock after the fixture's advance

// Each row lists name, setup, command, ok, message, saved and check, in the order of CommandCase.
// A row with a null setup starts from the fixture's policy, with just the modified stamp changed.
std::vector<CommandCase> commandCases() {
    return {
        {"SetSettingsCorrectsRetentionLockdownAndFallback", nullptr,
         [] {
             FirewallSettings s;
             s.historyRetentionDays = 14;
             s.lockdown = true;
             s.askFallback = RuleAction::ask;
             return C{C::SetSettings{s}};
         },
         true, std::nullopt, true,
         [](const Policy&, const Policy& after, CoreStateProbe&) {
             // The 14 sent by the command is not stored as it stands but comes back as 7, while
             // the next row shows that 30 is kept unchanged.
             EXPECT_EQ(after.settings.historyRetentionDays, 7);
             // The command turned lockdown on without giving a start time, so the core fills in
             // the command's own moment.
             EXPECT_EQ(after.settings.lockdownSince, kNow);
             EXPECT_EQ(after.settings.askFallback, RuleAction::allow);
         }},
        {"SetSettingsKeepsTheLockdownStampWhileItStaysOn",
         [](FirewallCoreTestAccess& a, CoreStateProbe&) {
             a.editPolicy([](Policy& p) {
                 p.settings.lockdown = true;
                 p.settings.lockdownSince = Date{42};
             });
         },
         [] {
             FirewallSettings s;
             s.historyRetentionDays = 30;
             s.lockdown = true;
             // Three times are possible here: 42 already stored, 77 from the command and kNow. The
             // check expects 77, so while lockdown was already on, the value in the command wins
             // and no fresh stamp is made.
             s.lockdownSince = Date{77};
             return C{C::SetSettings{s}};
         },
         true, std::nullopt, true,
         [](const Policy&, const Policy& after, CoreStateProbe&) {
             EXPECT_EQ(after.settings.historyRetentionDays, 30);
             EXPECT_EQ(after.settings.lockdownSince, Date{77});
         }},
        {"SetSettingsClearsTheStampWhenLockdownIsOff", nullptr,
         [] {
             FirewallSettings s;
             // A start time is sent although these settings don't turn lockdown on. It must be
             // dropped, so that a stamp isn't stored without lockdown.
             s.lockdownSince = Date{77};
             return C{C::SetSettings{s}};
         },
         true, std::nullopt, true,
         [](const Policy&, const Policy& after, CoreStateProbe&) {
             EXPECT_EQ(after.settings.lockdownSince, std::nullopt);
         }},
        {"UpsertRuleRefusesAnInvalidRule", nullptr,
         [] {
             FirewallRule bad;
             // Port numbers are 16 bits wide and end at 65535, so 70000 can't match any real port
             // and validate rejects the rule.
             bad.port = PortMatch::single(70000);
             return C{C::UpsertRule{bad}};
         },
         false, validate([] {
             // Builds the same bad rule again and asks validate for the expected text. The row
             // therefore checks that the reply passes on the validator's message and doesn't break
             // when its wording changes.
             FirewallRule bad;
             bad.port = PortMatch::single(70000);
             return bad;
         }()),
         false,
         [](const Policy& before, const Policy& after, CoreStateProbe&) {
             EXPECT_EQ(after, before);
         }},
        {"DeleteRuleOfAnUnknownIdStillSaves", nullptr,
         [] { return C{C::DeleteRule{UUID::random()}}; }, true, std::nullopt, true, nullptr},
        {"ReplaceRulesWithNoneKeepsOnlyBuiltInRules",
         [](FirewallCoreTestAccess& a, CoreStateProbe&) {
             a.editPolicy([](Policy& p) {
                 // The built-in rule is put after the user's rule, so finding it alone at index 0
                 // afterwards shows that rules are kept by provenance and not by position.
                 auto builtIn = hostRule("builtin.example", RuleAction::allow);
                 builtIn.provenance = RuleProvenance::builtIn;
                 p.rules = {hostRule("user.example", RuleAction::block), builtIn};
             });
         },
         [] {
             return C{C::ReplaceRules{{}, RuleProvenance::imported}};
         },
         true, "Imported 0 rules.", true,
         [](const Policy&, const Policy& after, CoreStateProbe&) {
             ASSERT_EQ(after.rules.size(), 1u);
             EXPECT_EQ(after.rules[0].provenance, RuleProvenance::builtIn);
         }},
        {"ReplaceRulesWithOneRuleFollowsTheBuiltInOnes",
         [](FirewallCoreTestAccess& a, CoreStateProbe&) {
             a.editPolicy([](Policy& p) {
                 auto builtIn = hostRule("builtin.example", RuleAction::allow);
                 builtIn.provenance = RuleProvenance::builtIn;
                 p.rules = {builtIn};
             });
         },
         [] {
             return C{C::ReplaceRules{{hostRule("new.example", RuleAction::block)},
                                      RuleProvenance::policy}};
         },
         true, "Imported 1 rule.", true,
         [](const Policy&, const Policy& after, CoreStateProbe&) {
             ASSERT_EQ(after.rules.size(), 2u);
             // Provenance and modified both come from the command, not from the rule that was
             // sent: hostRule sets neither, and the stored copy has the provenance given to
             // ReplaceRules and the command's time.
             EXPECT_EQ(after.rules[1].provenance, RuleProvenance::policy);
             EXPECT_EQ(after.rules[1].modified, kNow);
         }},
        {"ReplaceRulesRefusesTheWholeListForOneBadRule", nullptr,
         [] {
             // The valid rule comes first in the list and the bad one second. An import that
             // stored rules while still checking them would leave ok.example behind, which the
             // comparison of the rules would catch.
             FirewallRule bad = hostRule("", RuleAction::block);
             return C{C::ReplaceRules{{hostRule("ok.example", RuleAction::block), bad},
                                      RuleProvenance::imported}};
         },
         false,
         "Import refused: " + validate(hostRule("", RuleAction::block)).value_or("?") +
             " Nothing was changed.",
         false,
         [](const Policy& before, const Policy& after, CoreStateProbe&) {
             EXPECT_EQ(after.rules, before.rules);
         }},
        {"ReplaceRulesRefusesTwoRulesWithOneId", nullptr,
         [] {
             auto first = hostRule("a.example", RuleAction::block);
             // A fixed id lets the expected message spell it out. Both rules are valid on their
             // own, so the shared id is the sole reason for the refusal.
             first.id = UUID::parse("00000000-0000-4000-8000-0000000000B2").value();
             auto second = hostRule("b.example", RuleAction::allow);
             second.id = first.id;
             return C{C::ReplaceRules{{first, second}, RuleProvenance::imported}};
         },
         false,
         "Import refused: more than one rule has the id 00000000-0000-4000-8000-0000000000B2. "
         "Nothing was changed.",
         false,
         [](const Policy& before, const Policy& after, CoreStateProbe&) {
             EXPECT_EQ(after.rules, before.rules);
         }},
        {"ReplaceRulesRefusesTheIdOfAKeptBuiltInRule",
         [](FirewallCoreTestAccess& a, CoreStateProbe&) {
             a.editPolicy([](Policy& p) {
                 auto builtIn = hostRule("builtin.example", RuleAction::allow);
                 builtIn.provenance = RuleProvenance::builtIn;
                 builtIn.id = UUID::parse("00000000-0000-4000-8000-0000000000B1").value();
                 p.rules = {builtIn};
             });
         },
         [] {
             auto clash = hostRule("new.example", RuleAction::block);
             // The incoming list has no repeat in itself; its id clashes with the built-in rule
             // that the import would keep. The uniqueness check therefore has to cover kept and
             // incoming rules together.
             clash.id = UUID::parse("00000000-0000-4000-8000-0000000000B1").value();
             return C{C::ReplaceRules{{clash}, RuleProvenance::imported}};
         },
         false,
         "Import refused: more than one rule has the id 00000000-0000-4000-8000-0000000000B1. "
         "Nothing was changed.",
         false,
         [](const Policy& before, const Policy& after, CoreStateProbe&) {
             EXPECT_EQ(after.rules, before.rules);
         }},
        {"ResetToDefaultsRecordsTheCurrentNetworkAfresh",
         [](FirewallCoreTestAccess& a, CoreStateProbe& p) {
             a.editPolicy([](Policy& pol) { pol.settings.killSwitch = KillSwitchMode::strict; });
             InterfaceSnapshot s;
             s.physical = PhysicalNetwork{"wlan0", "192.168.1.1", "aa:bb:cc:dd:ee:ff", true};
             p.setIface(s);
             // Records the network at setup time, 3.25 seconds before the command. If the reset
             // merely kept this entry, firstSeen would be the earlier time and the check against
             // kNow would fail.
             p.networkChanged(false);
         },
         [] { return C{C::ResetToDefaults{}}; }, true,
         "Rules and settings are back to their defaults.", true,
         [](const Policy&, const Policy& after, CoreStateProbe& p) {
             EXPECT_EQ(after.settings, Policy::defaults().settings);
             ASSERT_EQ(after.networks.size(), 1u);
             // A network's id is "gw:" followed by the router's hardware address, here the one
             // given in setup.
             EXPECT_EQ(after.networks[0].id, "gw:aa:bb:cc:dd:ee:ff");
             EXPECT_EQ(after.networks[0].profileID, "public");
             EXPECT_EQ(after.networks[0].firstSeen, kNow);
             EXPECT_TRUE(p.dnsDirty());
             EXPECT_TRUE(p.networkDirty());
         }},
        {"RestoreConnectivityTurnsOffBlockingRulesAndOverrides",
         [](FirewallCoreTestAccess& a, CoreStateProbe&) {
             a.editPolicy([](Policy& p) {
                 // The four rules cover each outcome: enabled block and enabled ask are turned
                 // off, enabled allow stays on, and the block rule that was already off is neither
                 // counted nor given a new note. That makes the 2 in the message.
                 p.rules = {hostRule("a.example", RuleAction::block),
                            hostRule("b.example", RuleAction::ask),
                            hostRule("c.example", RuleAction::allow),
                            hostRule("d.example", RuleAction::block, false)};
                 p.settings.killSwitch = KillSwitchMode::strict;
                 p.settings.lockdown = true;
                 p.settings.lockdownSince = Date{1};
                 p.settings.newAppMode = NewAppMode::block;
                 p.dns.enabled = true;
                 // Overrides in a profile could go on blocking after the global settings are
                 // relaxed, so they are cleared too. The ask mode in profile 0 survives, while the
                 // block mode in profile 1 is removed.
                 p.profiles[0].killSwitch = KillSwitchMode::vpnOnly;
                 p.profiles[0].newAppMode = NewAppMode::ask;
                 p.profiles[1].newAppMode = NewAppMode::block;
                 p.profiles[2].dnsFiltering = true;
             });
         },
         [] { return C{C::RestoreConnectivity{}}; }, true,
         "Connectivity restored. Kill switch, Lockdown and DNS filtering are off, and 2 blocking "
         "rules are turned off (not deleted).",
         true,
         [](const Policy&, const Policy& after, CoreStateProbe& p) {
             const std::string prefix = "Turned off by Restore connectivity on ";
             EXPECT_FALSE(after.rules[0].enabled);
             // The time of day alone: the command's moment is today on the core's clock.
             const LocalCalendar calendar{[] { return kNow; }, LocalCalendar::system().localTime};
             // The expected text is made with the system's local time rules but with kNow as the
             // present moment, so the row passes in any time zone and on any real date. The new
             // sentence goes before the old note, which is kept.
             EXPECT_EQ(after.rules[0].note, prefix + untilText(kNow, calendar) + ". old note");
             // Five characters fit a time such as 09:05 and leave no room for a date, so the
             // note's format can't grow unnoticed just because both sides use untilText.
             EXPECT_EQ(untilText(kNow, calendar).size(), 5u);
             EXPECT_FALSE(after.rules[1].enabled);
             EXPECT_TRUE(after.rules[2].enabled);
             EXPECT_EQ(after.rules[3].note, "old note");
             EXPECT_EQ(after.settings.killSwitch, KillSwitchMode::off);
             EXPECT_FALSE(after.settings.lockdown);
             EXPECT_EQ(after.settings.lockdownSince, std::nullopt);
             EXPECT_EQ(after.settings.newAppMode, NewAppMode::allowAndNotify);
             EXPECT_FALSE(after.dns.enabled);
             EXPECT_EQ(after.profiles[0].killSwitch, std::nullopt);
             EXPECT_EQ(after.profiles[0].newAppMode, NewAppMode::ask);
             EXPECT_EQ(after.profiles[1].newAppMode, std::nullopt);
             EXPECT_EQ(after.profiles[2].dnsFiltering, std::nullopt);
             EXPECT_TRUE(p.dnsDirty());
         }},
        {"RestoreConnectivityWithOneRuleUsesTheSingular",
         [](FirewallCoreTestAccess& a, CoreStateProbe&) {
             a.editPolicy([](Policy& p) { p.rules = {hostRule("a.example", RuleAction::block)}; });
         },
         [] { return C{C::RestoreConnectivity{}}; }, true,
         "Connectivity restored. Kill switch, Lockdown and DNS filtering are off, and 1 blocking "
         "rule is turned off (not deleted).",
         true, nullptr},
        {"SetAppPermissionWithoutActionDropsOnlyThatDirectionsAppRules",
         [](FirewallCoreTestAccess& a, CoreStateProbe&) {
             a.editPolicy([](Policy& p) {
                 auto temporary = appRule("k", RuleDirection::inbound, RuleAction::allow);
                 // Lies far beyond the test clock, so the rule is still in force and its survival
                 // can't be put down to expiry handling.
                 temporary.expires = Date{9e9};
                 auto narrow = appRule("k", RuleDirection::inbound, RuleAction::allow);
                 narrow.port = PortMatch::single(22);
                 p.rules = {appRule("k", RuleDirection::inbound, RuleAction::allow),
                            appRule("k", RuleDirection::outbound, RuleAction::allow),
                            appRule("k", RuleDirection::any, RuleAction::block),
                            temporary,
                            narrow,
                            appRule("other", RuleDirection::inbound, RuleAction::block)};
             });
         },
         [] {
             // The empty last value means no action: the command removes the standing app rule for
             // this direction and adds none in its place.
             return C{C::SetAppPermission{"k", "K", "/usr/bin/k", FlowDirection::inbound, {}}};
         },
         true, std::nullopt, true,
         [](const Policy& before, const Policy& after, CoreStateProbe&) {
             // Of six rules just the first goes: inbound, for app k, with no expiry and no port.
             // The outbound, any-direction, temporary, port 22 and other-app rules stay in order,
             // so old index 1 becomes 0 and old index 5 becomes 4.
             ASSERT_EQ(after.rules.size(), 5u);
             EXPECT_EQ(after.rules[0], before.rules[1]);
             EXPECT_EQ(after.rules[4], before.rules[5]);
         }},
        {"SetAppPermissionForAnUnknownAppAddsARuleWithoutCodeHash", nullptr,
         [] {
             return C{C::SetAppPermission{"k", "K", "/usr/bin/k", FlowDirection::outbound,
                                          RuleAction::block}};
         },
         true, std::nullopt, true,
         [](const Policy&, const Policy& after, CoreStateProbe&) {
             ASSERT_EQ(after.rules.size(), 1u);
             const FirewallRule& r = after.rules[0];
             EXPECT_EQ(r.appKey, "k");
             // No profile was put in for k, so there is no code hash to copy. The command still
             // succeeds and adds a rule that identifies the app by key alone.
             EXPECT_EQ(r.appCDHash, std::nullopt);
             EXPECT_EQ(r.direction, RuleDirection::outbound);
             EXPECT_EQ(r.action, RuleAction::block);
             EXPECT_EQ(r.provenance, RuleProvenance::user);
             EXPECT_EQ(r.created, kNow);
             EXPECT_EQ(r.profileIDs, std::nullopt);
         }},
        {"SetAppPermissionTakesTheCodeHashAndMarksTheAppReviewed",
         [](FirewallCoreTestAccess&, CoreStateProbe& p) {
             AppProfile profile;
             profile.identity.key = "k";
             // The hash is not part of the command. The core has to take it from the stored
             // profile of the same key and write it into the new rule.
             profile.identity.cdHash = "abc123";
             profile.needsReview = true;
             p.putProfile(profile);
         },
         [] {
             return C{C::SetAppPermission{"k", "K", "/usr/bin/k", FlowDirection::outbound,
                                          RuleAction::allow}};
         },
         true, std::nullopt, true,
         [](const Policy&, const Policy& after, CoreStateProbe& p) {
             EXPECT_EQ(after.rules.at(0).appCDHash, "abc123");
             EXPECT_FALSE(p.profile("k")->needsReview);
             EXPECT_TRUE(p.profile("k")->reviewed);
         }},
        {"MarkReviewedOfAnUnknownAppStillSaves", nullptr, [] { return C{C::MarkReviewed{"none"}}; },
         true, std::nullopt, true, nullptr},
        {"TrustChangedAppAcceptsTheChangeAndKeepsRules",
         [](FirewallCoreTestAccess& a, CoreStateProbe& p) {
             AppProfile profile;
             profile.identity.key = "k";
             profile.identity.cdHash = "new";
             profile.identityChanged = true;
             profile.previousSigner = "Someone";
             p.putProfile(profile);
             a.editPolicy([](Policy& pol) {
                 auto r = appRule("k", RuleDirection::outbound, RuleAction::allow);
                 // The rule and the profile start with different hashes, "old" and "new".
                 // Accepting the change clears the profile's hash but leaves the rule's, so the
                 // checks can tell which side was touched.
                 r.appCDHash = "old";
                 pol.rules = {r};
             });
         },
         [] { return C{C::TrustChangedApp{"k"}}; }, true, std::nullopt, true,
         [](const Policy&, const Policy& after, CoreStateProbe& p) {
             EXPECT_FALSE(p.profile("k")->identityChanged);
             EXPECT_EQ(p.profile("k")->previousSigner, std::nullopt);
             EXPECT_EQ(p.profile("k")->identity.cdHash, std::nullopt);
             EXPECT_EQ(after.rules[0].appCDHash, "old");
         }},
        {"VPNHintIsNotSaved", nullptr,
         [] {
             return C{C::VPNHint{"connecting", "wg", "zrh"}};
         },
         true, std::nullopt, false,
         [](const Policy&, const Policy&, CoreStateProbe& p) {
             // The hint carries the state as text and the core turns it into the enum. It changes
             // live VPN state, not the policy, which is why this row expects no save.
             EXPECT_EQ(p.vpn().state, VPNLinkState::connecting);
             EXPECT_EQ(p.vpn().protocolHint, "wg");
         }},
        {"SetDNSCleansTheListsAndCategories", nullptr,
         [] {
             DNSSettings d;
             d.enabled = true;
             d.blockBypass = false;
             d.categories = {"telemetry", "bogus", "telemetry", "ads_trackers"};
             // Two of the six survive. The first is trimmed, lower-cased and loses its star and
             // final dot, giving ads.example.com, so the fifth is a repeat. "*.*.example.com"
             // keeps one star. The single label, the space and the path are refused.
             d.blockList = {
                 entry(" *.Ads.Example.COM. "), entry("localhost"),       entry("a b.com"),
                 entry("example.com/path"),     entry("ads.example.com"), entry("*.*.example.com")};
             d.allowList = {entry("Good.Example.")};
             return C{C::SetDNS{d}};
         },
         true, std::nullopt, true,
         [](const Policy&, const Policy& after, CoreStateProbe& p) {
             EXPECT_TRUE(after.dns.enabled);
             EXPECT_FALSE(after.dns.blockBypass);
             // An unknown category is dropped, but repeats and the order sent are kept, unlike the
             // domain lists, where repeats go.
             EXPECT_EQ(after.dns.categories,
                       (std::vector<std::string>{"telemetry", "telemetry", "ads_trackers"}));
             ASSERT_EQ(after.dns.blockList.size(), 2u);
             EXPECT_EQ(after.dns.blockList[0].domain, "ads.example.com");
             EXPECT_EQ(after.dns.blockList[0].added, Date{1000});
             EXPECT_EQ(after.dns.blockList[1].domain, "*.example.com");
             EXPECT_EQ(after.dns.allowList.at(0).domain, "good.example");
             EXPECT_TRUE(p.dnsDirty());
         }},
        {"SetProfilesAddsBuiltInsAndNeverGivesHomeToNewNetworks", nullptr,
         [] {
             return C{C::SetProfiles{{}, false, "home"}};
         },
         true, std::nullopt, true,
         [](const Policy&, const Policy& after, CoreStateProbe&) {
             // An empty list doesn't leave the policy without profiles: the built-in ones are
             // filled in. Though home is among the assignable names, the command's choice of it
             // for new networks is replaced by public.
             EXPECT_EQ(after.profiles, NetworkProfile::builtIns());
             EXPECT_FALSE(after.profilesEnabled);
             EXPECT_EQ(after.newNetworkProfile, "public");
         }},
        {"SetProfilesKeepsAListedIdAndReplacesAnUnknownOne", nullptr,
         [] {
             NetworkProfile cafe;
             cafe.id = "cafe";
             cafe.name = "Café";
             return C{C::SetProfiles{{cafe}, true, "cafe"}};
         },
         true, std::nullopt, true,
         [](const Policy&, const Policy& after, CoreStateProbe&) {
             // One profile was sent and the three built-in ones are added after it, which gives
             // four, with public last.
             ASSERT_EQ(after.profiles.size(), 4u);
             EXPECT_EQ(after.profiles[0].id, "cafe");
             EXPECT_EQ(after.profiles[3].id, "public");
             EXPECT_EQ(after.newNetworkProfile, "cafe");
             // Calls the helper directly for two cases the command doesn't reach here: a listed id
             // is returned as it is, and an id that isn't in the list falls back to public.
             EXPECT_EQ(newNetworkProfileFor("work", after.profiles), "work");
             EXPECT_EQ(newNetworkProfileFor("gone", after.profiles), "public");
         }},
        {"AssignNetworkOfAnUnknownNetworkIsRefused", nullptr,
         [] {
             // Nothing is changed or saved, yet the network mark is expected to be raised even for
             // this refusal.
             return C{C::AssignNetwork{"gw:00:11:22:33:44:55", "home", "Flat"}};
         },
         false, "That network isn't known any more.", false,
         [](const Policy&, const Policy&, CoreStateProbe& p) { EXPECT_TRUE(p.networkDirty()); }},
        {"AssignNetworkWithABlankNameKeepsTheName",
         [](FirewallCoreTestAccess& a, CoreStateProbe&) {
             a.editPolicy([](Policy& p) {
                 KnownNetwork n;
                 n.id = "gw:1";
                 n.name = "Old name";
                 n.profileID = "public";
                 p.networks = {n};
             });
         },
         [] {
             // The profile id is stored without a check that such a profile exists. A name of
             // nothing but spaces counts as no name, so the old one stays.
             return C{C::AssignNetwork{"gw:1", "no-such-profile", "   "}};
         },
         true, std::nullopt, true,
         [](const Policy&, const Policy& after, CoreStateProbe&) {
             EXPECT_EQ(after.networks[0].name, "Old name");
             EXPECT_EQ(after.networks[0].profileID, "no-such-profile");
             EXPECT_TRUE(after.networks[0].chosenByUser);
         }},
        {"ForgetNetworkRemovesEveryEntryWithThatId",
         [](FirewallCoreTestAccess& a, CoreStateProbe&) {
             a.editPolicy([](Policy& p) {
                 KnownNetwork n;
                 n.id = "gw:1";
                 KnownNetwork other;
                 other.id = "gw:2";
                 // The same id stands on both sides of another network, so a removal that stopped
                 // at the first match would leave two entries.
                 p.networks = {n, other, n};
             });
         },
         [] { return C{C::ForgetNetwork{"gw:1"}}; }, true, std::nullopt, true,
         [](const Policy&, const Policy& after, CoreStateProbe&) {
             ASSERT_EQ(after.networks.size(), 1u);
             EXPECT_EQ(after.networks[0].id, "gw:2");
         }},
        {"NetworkHintLowerCasesTheRouterAddressAndIsNotSaved", nullptr,
         [] {
             return C{C::NetworkHint{"10.0.0.1", "AA:BB:CC:00:11:22", "en0", false}};
         },
         true, std::nullopt, false,
         [](const Policy&, const Policy& after, CoreStateProbe& p) {
             EXPECT_EQ(p.network().fingerprint, "gw:aa:bb:cc:00:11:22");
             // The hint also adds the network to the policy in memory. The modified stamp stays as
             // it was, and the policy is marked dirty instead of taking the saving path of a
             // command.
             EXPECT_EQ(after.networks.at(0).id, "gw:aa:bb:cc:00:11:22");
             EXPECT_TRUE(p.policyDirty()) << "recording a network is the extension's own change";
         }},
    };
}

// The row's name becomes part of the test's name, so it must be unique and hold just letters,
// digits and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Commands, CoreCommandsTest, ::testing::ValuesIn(commandCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreStateTest, UpsertRuleKeepsThePositionOfAKnownIdAndAppendsANewOne) {
    const auto a = hostRule("a.example", RuleAction::block);
    const auto b = hostRule("b.example", RuleAction::block);
    access->editPolicy([&](Policy& p) { p.rules = {a, b}; });
    // The copy keeps the id of the first rule, and the id is what decides between replacing in
    // place and appending.
    FirewallRule changed = a;
    changed.action = RuleAction::allow;
    changed.created = Date{7};
    auto result = core->perform(C{C::UpsertRule{changed}});
    ASSERT_EQ(result.policy->rules.size(), 2u);
    EXPECT_EQ(result.policy->rules[0].id, a.id);
    EXPECT_EQ(result.policy->rules[0].action, RuleAction::allow);
    EXPECT_EQ(result.policy->rules[0].created, Date{7});
    // The created date of 7 is taken from the command, but modified is always overwritten with the
    // command's time.
    EXPECT_EQ(result.policy->rules[0].modified, now());
    const auto c = hostRule("c.example", RuleAction::allow);
    result = core->perform(C{C::UpsertRule{c}});
    EXPECT_EQ(result.policy->rules.back().id, c.id);
}

TEST_F(CoreStateTest, ClearHistoryZeroesTotalsAndDropsOnlyClosedRecords) {
    AppProfile profile;
    profile.identity.key = "app";
    profile.firstSeen = Date{10};
    profile.lastSeen = Date{20};
    profile.connections = 5;
    profile.blocked = 2;
    profile.bytesIn = 100;
    profile.bytesOut = 50;
    profile.reviewed = true;
    probe->putProfile(profile);
    // Without an end time the record counts as open. The closed one below differs by having an
    // end, and that, not its blocked verdict, is meant to decide what is removed.
    const auto open = record(Verdict::allowed, now());
    const auto closed = record(Verdict::blocked, now(), now());
    probe->putLive(open);
    probe->putLive(closed);
    probe->clearMarkers();

    auto result = core->perform(C{C::ClearHistory{}});
    EXPECT_EQ(result.message, "History deleted from this Mac.");
    EXPECT_TRUE(probe->isLive(open.id));
    EXPECT_FALSE(probe->isLive(closed.id));
    EXPECT_EQ(probe->removedIDs(), std::vector<UUID>{closed.id});
    // The profile itself stays: the four counters go to zero, while the first and last seen dates
    // and the reviewed flag keep their values.
    const AppProfile after = *probe->profile("app");
    EXPECT_EQ(after.connections, 0);
    EXPECT_EQ(after.blocked, 0);
    EXPECT_EQ(after.bytesIn, 0u);
    EXPECT_EQ(after.bytesOut, 0u);
    EXPECT_EQ(after.firstSeen, Date{10});
    EXPECT_EQ(after.lastSeen, Date{20});
    EXPECT_TRUE(after.reviewed);
    EXPECT_TRUE(access->appDirty("app"));
}

TEST_F(CoreStateTest, ForgettingTheCurrentNetworkRecordsItAfresh) {
    probe->setIface(onNetwork("aa:bb:cc:dd:ee:ff"));
    probe->networkChanged(false);
    // Separates the first recording from the command by a minute, so firstSeen equal to now()
    // proves a new entry and not the old one left in place.
    dispatcher.advance(60);
    auto result = core->perform(C{C::ForgetNetwork{"gw:aa:bb:cc:dd:ee:ff"}});
    ASSERT_EQ(result.policy->networks.size(), 1u);
    EXPECT_EQ(result.policy->networks[0].firstSeen, now());
    EXPECT_EQ(result.policy->networks[0].profileID, "public");
    EXPECT_TRUE(probe->network().isNew);
}

TEST(NormalizedDomainEntries, KeepsOneLeadingStarAndDropsRepeats) {
    // Four entries give three. The second is lower-cased and the third loses both final dots, so
    // they become equal and one is dropped. The tab and newline around the last are trimmed, and
    // the order of first appearance is kept.
    std::vector<DomainEntry> entries{entry("*.*.example.com"), entry("A.example.com"),
                                     entry("a.example.com.."), entry("\tb.example\n")};
    auto cleaned = normalizedDomainEntries(entries);
    ASSERT_EQ(cleaned.size(), 3u);
    EXPECT_EQ(cleaned[0].domain, "*.example.com");
    EXPECT_EQ(cleaned[1].domain, "a.example.com");
    EXPECT_EQ(cleaned[2].domain, "b.example");
}

}  // namespace
}  // namespace velmora
