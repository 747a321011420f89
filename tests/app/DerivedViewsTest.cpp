// The values computed from the model's state: lists, effective settings, attention messages,
// the firewall state and its headline.
#include <gtest/gtest.h>

#include "app/core/DerivedViews.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;
using Kind = ExtensionStatus::Kind;
using fx::kNow;

// Running status and a live connection are both needed for an active firewall; a running status
// alone gives notRunning. Tests start from here and change just what they're about.
AppState runningState() {
    AppState s = AppState::initial(kNow);
    s.extStatus = ExtensionStatus::of(Kind::running);
    s.connected = true;
    return s;
}

// Both overloads store under the value's own key, so adding a second value with the same key
// replaces the first.
void add(AppState& s, const ConnectionRecord& r) { s.connections[r.id] = r; }
void add(AppState& s, const AppProfile& p) { s.apps[p.key()] = p; }

// A calendar in UTC whose "today" is kNow.
const LocalCalendar& utc() {
    // Static because headline() hands out its address, which has to stay valid after this function
    // returns.
    static const LocalCalendar calendar{[] { return kNow; },
                                        [](std::int64_t seconds) {
                                            const auto t = static_cast<std::time_t>(seconds);
                                            std::tm parts{};
                                            // UTC keeps the expected clock times the same whatever
                                            // time zone the tests run in.
                                            gmtime_r(&t, &parts);
                                            return parts;
                                        }};
    return calendar;
}

std::string headline(const AppState& s) {
    // "/usr" is the install location that the headline for a program outside it names.
    return statusHeadline(s, HeadlineContext{kNow, &utc(), "/usr"});
}

TEST(DerivedViews, ActiveAndBlockedConnections) {
    AppState s = runningState();
    // Record 3 drops out as closed, and 2 and 4 as blocked. Record 5 counts although its verdict
    // is still pending, and as the one inbound record it leaves four of the five active ones
    // outbound.
    add(s, fx::record(1, {.verdict = Verdict::allowed, .host = std::string("a.example.com")}));
    add(s, fx::record(2, {.verdict = Verdict::blocked, .host = std::string("a.example.com")}));
    add(s, fx::record(3, {.verdict = Verdict::allowed, .closed = true}));
    add(s, fx::record(4, {.verdict = Verdict::blocked, .closed = true,
                          .lastActivity = kNow - 100}));
    add(s, fx::record(5, {.app = 1, .verdict = Verdict::pending,
                          .direction = FlowDirection::inbound,
                          .host = std::string("a.example.com")}));
    // An empty host falls back to the address. Records 7 and 8 have neither, one through missing
    // values and the other through empty strings, and must end up as the same destination.
    add(s, fx::record(6, {.host = std::string(""), .address = std::string("203.0.113.5")}));
    add(s, fx::record(7, {.host = std::nullopt, .address = std::nullopt}));
    add(s, fx::record(8, {.host = std::string(""), .address = std::string("")}));

    EXPECT_EQ(activeConnections(s).size(), 5u);  // 1, 5, 6, 7, 8
    EXPECT_EQ(activeOutboundCount(s), 4u);
    EXPECT_EQ(activeInboundCount(s), 1u);
    // a.example.com (two apps), the bare address, and one "Unknown destination".
    EXPECT_EQ(activeDestinationCount(s), 3u);

    // Blocked records are listed whether open or closed, unlike the active ones, which leave
    // closed records out.
    const auto blocked = blockedConnections(s);
    ASSERT_EQ(blocked.size(), 2u);
    EXPECT_EQ(blocked[0].id, fx::uuidFor(2, 1));  // the closed one started earlier
    EXPECT_EQ(blocked[1].id, fx::uuidFor(4, 1));
}

TEST(DerivedViews, SortedListsNewestFirst) {
    AppState s = runningState();
    // The remainders give ages of 0, 10, 20, 0 and 10 seconds, so the input is neither sorted nor
    // free of ties.
    for (int i = 0; i < 5; ++i) add(s, fx::record(i, {.lastActivity = kNow - 10.0 * (i % 3)}));
    const auto sorted = sortedConnections(s);
    ASSERT_EQ(sorted.size(), 5u);
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        // Not strictly greater, because records with the same activity time may stand in either
        // order.
        EXPECT_GE(sorted[i - 1].lastActivity, sorted[i].lastActivity);
    }
    // The older app is added first, so the expected order can't come from insertion. The third app
    // has neither flag set and must stay out of both lists.
    AppProfile old = fx::app(1, kNow - 50);
    old.needsReview = true;
    AppProfile recent = fx::app(2, kNow - 5);
    recent.needsReview = true;
    recent.identityChanged = true;
    add(s, old);
    add(s, recent);
    add(s, fx::app(3));
    const auto review = appsNeedingReview(s);
    ASSERT_EQ(review.size(), 2u);
    EXPECT_EQ(review[0].key(), recent.key());
    // Both apps need review but one has a changed identity, so the two flags are looked at
    // separately.
    ASSERT_EQ(changedApps(s).size(), 1u);
}

TEST(DerivedViews, EffectiveSettingsFollowTheReportedProfile) {
    AppState s = runningState();
    // The general settings and the profile get different modes, so each result shows which of the
    // two it came from.
    s.policy.settings.killSwitch = KillSwitchMode::vpnOnly;
    s.policy.profiles[2].killSwitch = KillSwitchMode::strict;
    s.policy.profiles[2].newAppMode = NewAppMode::block;
    s.policy.profilesEnabled = false;  // the reported profile applies all the same
    s.network.profileID = "public";
    EXPECT_EQ(effectiveKillSwitch(s), KillSwitchMode::strict);
    EXPECT_EQ(effectiveNewAppMode(s), NewAppMode::block);
    // Each setting falls back on its own: the kill switch to the vpnOnly set above, the new app
    // mode to the policy's default.
    s.network.profileID = "home";  // no override there
    EXPECT_EQ(effectiveKillSwitch(s), KillSwitchMode::vpnOnly);
    EXPECT_EQ(effectiveNewAppMode(s), NewAppMode::allowAndNotify);
    s.network.profileID.reset();
    EXPECT_EQ(effectiveKillSwitch(s), KillSwitchMode::vpnOnly);
    // An id that matches no profile is treated like no id at all, not as an error.
    s.network.profileID = "gone";
    EXPECT_EQ(effectiveKillSwitch(s), KillSwitchMode::vpnOnly);
}

TEST(DerivedViews, DNSFilteringWanted) {
    Policy p = Policy::defaults();
    EXPECT_FALSE(dnsFilteringWanted(p));  // every profile leaves it unset
    // Explicitly off counts the same as unset, so filtering is still not wanted.
    p.profiles[1].dnsFiltering = false;
    EXPECT_FALSE(dnsFilteringWanted(p));
    p.profiles[2].dnsFiltering = true;  // any profile, not only the current one
    EXPECT_TRUE(dnsFilteringWanted(p));
    // Switching profiles off takes their overrides out of the answer, although profile 2 still
    // asks for filtering.
    p.profilesEnabled = false;
    EXPECT_FALSE(dnsFilteringWanted(p));
    // The general switch is enough by itself, even with profiles off.
    p.dns.enabled = true;
    EXPECT_TRUE(dnsFilteringWanted(p));
}

// Holding takes three things together: a mode other than off, a VPN that isn't in the connected
// state, and a connection to the filter.
TEST(DerivedViews, KillSwitchHolding) {
    struct Case {
        KillSwitchMode mode;
        VPNLinkState vpn;
        bool connected;
        bool holding;
    };
    // The first two rows differ just in the connection: without it nothing may be claimed about
    // the kill switch. Another vendor's VPN doesn't satisfy vpnOnly, and a VPN that is still
    // connecting doesn't satisfy strict.
    const Case cases[] = {
        {KillSwitchMode::vpnOnly, VPNLinkState::otherVPN, true, true},
        {KillSwitchMode::vpnOnly, VPNLinkState::otherVPN, false, false},
        {KillSwitchMode::strict, VPNLinkState::connecting, true, true},
        {KillSwitchMode::strict, VPNLinkState::disconnected, true, true},
        {KillSwitchMode::strict, VPNLinkState::connected, true, false},
        {KillSwitchMode::off, VPNLinkState::disconnected, true, false},
    };
    for (const Case& c : cases) {
        AppState s = runningState();
        s.policy.settings.killSwitch = c.mode;
        s.vpn.state = c.vpn;
        s.connected = c.connected;
        // The mode and VPN state are printed because the loop would otherwise not show which row
        // failed.
        EXPECT_EQ(killSwitchHolding(s), c.holding) << toString(c.mode) << " " << toString(c.vpn);
    }
}

// The order is fixed: kill switch, changed apps, rules file, new apps. It doesn't depend on the
// order in which the conditions arose.
TEST(DerivedViews, AttentionMessagesInOrder) {
    AppState s = runningState();
    EXPECT_TRUE(attentionMessages(s).empty());
    // The VPN state is left as initial() made it, which isn't connected, so strict mode is holding
    // traffic back.
    s.policy.settings.killSwitch = KillSwitchMode::strict;
    AppProfile changed = fx::app(1);
    changed.identityChanged = true;
    add(s, changed);
    s.health = ProviderHealth::recoveredFromBackup;
    AppProfile fresh = fx::app(2);
    fresh.needsReview = true;
    add(s, fresh);
    s.policy.settings.newAppMode = NewAppMode::block;
    EXPECT_EQ(attentionMessages(s),
              (std::vector<std::string>{
                  "VelmoraVPN isn't connected, so the kill switch is blocking internet traffic.",
                  "1 app has changed since you made their rules.",
                  "Your rules file was damaged; the last good copy was restored.",
                  "1 new app is blocked until you allow them."}));

    // Ids 3 to 1202 add 1200 apps to the one already in each group, giving 1201. These messages
    // use the plural and print the number without a thousands separator, unlike the count of
    // blocked connections in the headline.
    for (int i = 3; i < 1203; ++i) {
        AppProfile p = fx::app(i);
        p.identityChanged = true;
        p.needsReview = true;
        add(s, p);
    }
    s.health = ProviderHealth::recoveredToDefaults;
    // With the kill switch off its message disappears and the remaining ones move up.
    s.policy.settings.killSwitch = KillSwitchMode::off;
    EXPECT_EQ(attentionMessages(s),
              (std::vector<std::string>{"1201 apps have changed since you made their rules.",
                                        "Your rules couldn't be read, so safe defaults are in use.",
                                        "1201 new apps are blocked until you allow them."}));
}

TEST(DerivedViews, NewAppNoticeFollowsTheModeOnThisNetwork) {
    AppState s = runningState();
    AppProfile fresh = fx::app(2);
    fresh.needsReview = true;
    add(s, fresh);
    // The general mode is left at its default, so the message can come only from the override of
    // the "public" profile.
    s.policy.profiles[2].newAppMode = NewAppMode::block;
    s.network.profileID = "public";
    EXPECT_EQ(attentionMessages(s),
              std::vector<std::string>{"1 new app is blocked until you allow them."});
    // Now the other way round: the general mode blocks, but the profile's ask wins and the message
    // must go, though the app still needs review.
    s.policy.settings.newAppMode = NewAppMode::block;
    s.policy.profiles[2].newAppMode = NewAppMode::ask;  // this network asks instead
    EXPECT_TRUE(attentionMessages(s).empty());
}

TEST(DerivedViews, FirewallStateAndHeadline) {
    struct Case {
        ExtensionStatus status;
        bool connected;
        FirewallState state;
        std::string headline;
    };
    // Shared by several statuses, so unknown and installing read the same as not installed.
    const std::string notInstalled = "The firewall isn't installed yet. Nothing is being filtered.";
    const std::string notAnswering =
        "The filter isn't answering. If it doesn't recover in a few seconds, use Settings "
        "\u203a Recovery.";
    // The first two rows are connected and still count as off: the connection matters once the
    // status is running. Running without a connection is reported just like unreachable, and a
    // failed status supplies its own message as the headline.
    const Case cases[] = {
        {ExtensionStatus::of(Kind::unknown), true, FirewallState::off, notInstalled},
        {ExtensionStatus::of(Kind::installing), true, FirewallState::off, notInstalled},
        {ExtensionStatus::of(Kind::notInstalled), false, FirewallState::off, notInstalled},
        {ExtensionStatus::of(Kind::notInApplications), false, FirewallState::off,
         "Install VelmoraVPN Firewall to /usr to install it."},
        {ExtensionStatus::of(Kind::needsApproval), false, FirewallState::off,
         "Allow the firewall in the system's authentication dialog."},
        {ExtensionStatus::of(Kind::needsFilterPermission), false, FirewallState::off,
         "Allow VelmoraVPN Firewall to filter network content to turn it on."},
        {ExtensionStatus::of(Kind::filterDisabled), false, FirewallState::off,
         "The firewall is installed but switched off. Nothing is being filtered."},
        {ExtensionStatus::of(Kind::unreachable), false, FirewallState::notRunning, notAnswering},
        {ExtensionStatus::of(Kind::running), false, FirewallState::notRunning, notAnswering},
        {ExtensionStatus::failed("Restart your computer to finish installing the firewall."),
         false, FirewallState::notRunning,
         "Restart your computer to finish installing the firewall."},
        {ExtensionStatus::of(Kind::running), true, FirewallState::active,
         "Every connection on this computer is checked against your rules. 1,200 blocked "
         "today."},
    };
    for (const Case& c : cases) {
        AppState s = runningState();
        s.extStatus = c.status;
        s.connected = c.connected;
        // Set for every row, but it shows up in the headline of the active one alone, grouped as
        // "1,200".
        s.counters.blockedToday = 1200;
        EXPECT_EQ(firewallState(s, kNow), c.state) << c.headline;
        EXPECT_EQ(headline(s), c.headline);
    }
}

TEST(DerivedViews, LockdownPauseAndAttentionStates) {
    AppState s = runningState();
    // Both conditions are set at once to show that lockdown takes precedence over a pause.
    s.policy.settings.rulesPausedUntil = kNow + 300;
    s.policy.settings.lockdown = true;
    EXPECT_EQ(firewallState(s, kNow), FirewallState::lockdown);
    EXPECT_EQ(headline(s),
              "Only VelmoraVPN and essential system services can connect. Everything else is "
              "blocked.");

    s.policy.settings.lockdown = false;
    // With lockdown gone the pause underneath shows. It ends 300 seconds after 08:00, hence 08:05.
    EXPECT_EQ(firewallState(s, kNow), FirewallState::paused);
    // kNow is 08:00 UTC on 15 Jan 2027.
    EXPECT_EQ(headline(s), "App rules are paused until 08:05. The kill switch still applies.");
    // One day later the clock time is the same, so the date has to be added: an end that isn't
    // today would otherwise read as 08:00 today.
    s.policy.settings.rulesPausedUntil = kNow + 86400;
    EXPECT_EQ(headline(s),
              "App rules are paused until 16 Jan 08:00. The kill switch still applies.");
    // This date stands for a pause without an end, so it must be turned into words and not
    // formatted as a time.
    s.policy.settings.rulesPausedUntil = Date::distantFuture();
    EXPECT_EQ(headline(s),
              "App rules are paused until you turn them back on. The kill switch still applies.");
    // The field stays set after a pause runs out. The state comes from comparing it with the
    // current time, so nothing has to clear it.
    s.policy.settings.rulesPausedUntil = kNow - 1;  // a pause that has ended
    EXPECT_EQ(firewallState(s, kNow), FirewallState::active);

    // In the attention state the headline is the attention message itself.
    s.health = ProviderHealth::recoveredFromBackup;
    EXPECT_EQ(firewallState(s, kNow), FirewallState::attention);
    EXPECT_EQ(headline(s), "Your rules file was damaged; the last good copy was restored.");
}

}  // namespace
}  // namespace velmora
