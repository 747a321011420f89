// What the app detail sends and shows of the model: quick rules with their confirmation,
// the history placeholder that offers none, the rules card's list and rows, and the hand-off
// of "Add rule…" to the rules screen.
#include <gtest/gtest.h>

#include "app/screens/apps-rules/AppDestinations.hpp"
#include "app/screens/apps-rules/AppRulesCard.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// Starts each test with a connected model that knows three apps and has no open connections. The
// commands sent while connecting are answered here, so link.commands then holds just what the test
// itself sends.
struct Connected : testing::ModelHarness {
    Connected() {
        connectWith(fx::snapshot({.apps = 3, .connections = 0}));
        while (!link.commands.empty()) link.replyCommand(ok());
        run();
    }
    const AppProfile& app(std::size_t n) const { return state().apps.at(fx::appKey(n)); }
    // Reads the newest command. It needs at least one command waiting, and std::get throws if the
    // last one isn't an UpsertRule, so call it right after a send that succeeded.
    FirewallRule sentRule() const {
        return std::get<FilterCommand::UpsertRule>(link.commands.back().command.value).rule;
    }
};

// Text and address are separate because a history row may show a host name and still know the
// address behind it.
DestinationTotal destination(std::string text, std::optional<std::string> address,
                             FlowDirection direction = FlowDirection::outbound) {
    DestinationTotal d;
    d.destination = std::move(text);
    d.address = std::move(address);
    d.direction = direction;
    return d;
}

TEST(QuickRules, MatchTheAddressOnlyWhenItIsTheDestination) {
    struct Case {
        DestinationTotal d;
        RemoteMatch remote;
        RuleDirection direction;
    };
    const Case cases[] = {
        {destination("203.0.113.5", "203.0.113.5"), RemoteMatch::ip("203.0.113.5"),
         RuleDirection::outbound},
        {destination("example.com", "203.0.113.5"), RemoteMatch::host("example.com"),
         RuleDirection::outbound},
        {destination("example.com", std::nullopt, FlowDirection::inbound),
         RemoteMatch::host("example.com"), RuleDirection::inbound},
        {destination("2001:db8::1", "2001:db8::1", FlowDirection::inbound),
         RemoteMatch::ip("2001:db8::1"), RuleDirection::inbound},
    };
    Connected h;
    for (const Case& c : cases) {
        // Asserted, not expected: after a refused send, sentRule would read an older command or an
        // empty list.
        ASSERT_TRUE(sendQuickRule(*h.model, h.app(1), c.d, RuleAction::block));
        const FirewallRule rule = h.sentRule();
        EXPECT_EQ(rule.remote, c.remote) << c.d.destination;
        EXPECT_EQ(rule.direction, c.direction) << c.d.destination;
    }
}

TEST(QuickRules, ReachTheModelQuietlyAndConfirmOnlyASuccess) {
    Connected h;
    const AppProfile app = h.app(2);
    const DestinationTotal d = destination("example.com", "203.0.113.5");
    ASSERT_TRUE(sendQuickRule(*h.model, app, d, RuleAction::ask));
    // The rule takes key, name and path from the app and the action from the choice. The rest
    // stays as wide as possible: any port, any protocol, no expiry and no tie to a code hash or to
    // certain profiles.
    const FirewallRule rule = h.sentRule();
    EXPECT_EQ(rule.appKey, fx::appKey(2));
    EXPECT_EQ(rule.appName, "App 2");
    EXPECT_EQ(rule.appPath, "/usr/bin/app2");
    EXPECT_EQ(rule.action, RuleAction::ask);
    EXPECT_EQ(rule.port, PortMatch::any());
    EXPECT_EQ(rule.proto, RuleProtocol::any);
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.note, "");
    EXPECT_EQ(rule.provenance, RuleProvenance::user);
    // Both times come from the harness's clock, so a new rule has equal created and modified
    // times.
    EXPECT_EQ(rule.created, h.now());
    EXPECT_EQ(rule.modified, h.now());
    EXPECT_FALSE(rule.appCDHash || rule.expires || rule.profileIDs);

    // The service's own success message stays quiet; the detail's confirmation shows.
    h.link.replyCommand(h.ok("Rule saved."));
    // The toast is read after run(), once the model has handled the reply.
    h.run();
    ASSERT_TRUE(h.state().toast);
    // The message is built from the action, the app and the destination, not from the service's
    // "Rule saved.", which must not appear.
    EXPECT_EQ(h.state().toast->message, "Ask App 2 \u2192 example.com");
    EXPECT_EQ(h.state().toast->tone, Tone::secure);

    ASSERT_TRUE(sendQuickRule(*h.model, app, d, RuleAction::allow));
    // On failure it is the other way round: the service's own message is shown in the danger tone,
    // and the confirmation must not claim a rule that was never saved.
    h.link.replyCommand(h.failed("That rule isn't valid."));
    h.run();
    EXPECT_EQ(h.state().toast->message, "That rule isn't valid.");
    EXPECT_EQ(h.state().toast->tone, Tone::danger);
}

TEST(QuickRules, EveryChoiceMakesANewRule) {
    Connected h;
    const DestinationTotal d = destination("example.com", std::nullopt);
    sendQuickRule(*h.model, h.app(0), d, RuleAction::block);
    const UUID first = h.sentRule().id;
    sendQuickRule(*h.model, h.app(0), d, RuleAction::block);
    // Two equal choices aren't merged. Each gets its own id, so the second adds a rule instead of
    // replacing the first.
    EXPECT_NE(h.sentRule().id, first);
    EXPECT_EQ(h.link.commands.size(), 2u);
}

TEST(QuickRules, TheHistoryPlaceholderOffersNone) {
    Connected h;
    // The text "Unknown" and the absent address together mark the placeholder. Either alone is not
    // enough, as the two checks at the end show.
    const DestinationTotal unknown = destination("Unknown", std::nullopt);
    EXPECT_FALSE(offersQuickRule(unknown));
    // The send makes the same check as the menu, so a caller that skips offersQuickRule still gets
    // false and no command goes out.
    EXPECT_FALSE(sendQuickRule(*h.model, h.app(0), unknown, RuleAction::block));
    EXPECT_TRUE(h.link.commands.empty());
    // A real host of that name, with its address, still does.
    EXPECT_TRUE(offersQuickRule(destination("Unknown", "192.168.1.20")));
    EXPECT_TRUE(offersQuickRule(destination("unknown.example", std::nullopt)));
}

// modifiedAgo is in seconds before kNow, so a larger value means an older rule. The note serves as
// a name by which the tests recognise the rule.
FirewallRule rule(std::optional<std::string> appKey, RemoteMatch remote, RuleAction action,
                  double modifiedAgo, std::string note) {
    FirewallRule r;
    r.appKey = std::move(appKey);
    r.remote = std::move(remote);
    r.action = action;
    r.modified = fx::kNow - modifiedAgo;
    r.note = std::move(note);
    return r;
}

TEST(AppRulesCard, ListsThisAppsRulesMostSpecificFirst) {
    const std::string key = fx::appKey(1);
    Policy policy;
    // The host rule leads, although it only allows. Among the "any" rules the block changed 5
    // seconds ago comes before those changed 10 seconds ago; at equal age block precedes ask and
    // ask precedes allow. "any block" and "any block, same" tie on all of these and keep their
    // order in the policy. The rules for every app and for app 2 are left out.
    policy.rules = {
        rule(key, RemoteMatch::any(), RuleAction::allow, 10, "any allow"),
        rule(std::nullopt, RemoteMatch::host("x.example"), RuleAction::block, 0, "every app"),
        rule(fx::appKey(2), RemoteMatch::host("x.example"), RuleAction::block, 0, "other app"),
        rule(key, RemoteMatch::host("a.example"), RuleAction::allow, 0, "host allow"),
        rule(key, RemoteMatch::any(), RuleAction::ask, 10, "any ask"),
        rule(key, RemoteMatch::any(), RuleAction::block, 10, "any block"),
        rule(key, RemoteMatch::any(), RuleAction::block, 5, "any block, newer"),
        rule(key, RemoteMatch::any(), RuleAction::block, 10, "any block, same"),
    };
    std::vector<std::string> notes;
    for (const FirewallRule& r : rulesForApp(policy, key)) notes.push_back(r.note);
    EXPECT_EQ(notes, (std::vector<std::string>{"host allow", "any block, newer", "any block",
                                               "any block, same", "any ask", "any allow"}));
    // App 0 has no rule of its own, and the rule for every app doesn't fill the gap.
    EXPECT_TRUE(rulesForApp(policy, fx::appKey(0)).empty());
}

TEST(AppRulesCard, RowTextsAndTheEmptyLine) {
    FirewallRule r = rule(fx::appKey(1), RemoteMatch::host("a.example"), RuleAction::block, 0, "");
    r.appName = "Firefox";
    const LocalCalendar& calendar = LocalCalendar::system();
    AppRuleRowTexts texts = appRuleRowTexts(r, calendar);
    EXPECT_EQ(texts.summary, "Block Firefox \u00b7 outbound \u00b7 to a.example");
    EXPECT_EQ(texts.summaryColor, "textPrimary");
    EXPECT_FALSE(texts.until);
    r.enabled = false;
    // Disabling and expiry show separately: the disabled rule mutes the summary's colour, and the
    // expiry adds the "Until" text, which is absent for a rule without one.
    r.expires = fx::kNow + 3600.0;
    texts = appRuleRowTexts(r, calendar);
    EXPECT_EQ(texts.summaryColor, "textMuted");
    ASSERT_TRUE(texts.until);
    // The expected text goes through untilText with the same calendar, so the check holds in any
    // time zone.
    EXPECT_EQ(*texts.until, "Until " + untilText(*r.expires, calendar));

    AppIdentity id;
    id.displayName = "Firefox";
    EXPECT_EQ(noAppRulesText(id), "No rules yet. Firefox follows the default for new apps.");
}

TEST(AppRulesCard, AddRuleSwitchesToRulesThenLeavesTheRequest) {
    Connected h;
    std::vector<ModelField> order;
    // The observer keeps just the two fields of interest, since other notifications would make the
    // exact comparison below brittle.
    h.model->observe([&](ModelField f) {
        if (f == ModelField::section || f == ModelField::handoffs) order.push_back(f);
    });
    addRuleForApp(*h.model, fx::appKey(1));
    EXPECT_EQ(h.state().section, AppSection::rules);
    // The section must change before the request is announced, so that the rules screen is already
    // the current one when the handoff arrives.
    EXPECT_EQ(order, (std::vector<ModelField>{ModelField::section, ModelField::handoffs}));
    // The request carries the app's key, so the rules screen knows which app the new rule is for.
    EXPECT_EQ(h.model->takeNewRuleRequest(), fx::appKey(1));
}

}  // namespace
}  // namespace velmora
