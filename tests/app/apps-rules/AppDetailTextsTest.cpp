// The app detail's texts: the notice, the totals tiles, the destination list's empty line and
// rows, the facts, the identity line and the permissions footnote.
#include <gtest/gtest.h>

#include "app/screens/apps-rules/AppDestinations.hpp"
#include "app/screens/apps-rules/AppDetailTexts.hpp"
#include "app/screens/apps-rules/AppPermissions.hpp"
#include "app/design/Formatters.hpp"
#include "support/ModelFixtures.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// The starting point for the notice and facts tests: an ordinary signed app first seen 120 seconds
// ago, which is the "2 min ago" in the new-app notice.
AppProfile thirdParty() {
    AppProfile app = fx::app(1);
    app.identity.displayName = "Firefox";
    app.identity.teamID = "ABCDE12345";
    app.firstSeen = fx::kNow - 120.0;
    return app;
}

// Several conditions can hold at once but one notice is shown. The vendor's app wins over a
// change, and a change wins over being new; the first two cases set the lower conditions too, to
// prove it.
TEST(AppDetailTexts, TheFirstNoticeThatApplies) {
    struct Case {
        const char* what;
        bool vendor, changed, review;
        std::optional<std::string> previousSigner;
        std::optional<std::string> title;
        std::string tone, message;
        std::optional<std::string> button;
    };
    // Shared by both changed cases. "Before: …" goes in front of it only when the previous signer
    // is known.
    const std::string held =
        "Its old permissions are on hold. Trust it only if you expected an update from the same "
        "developer.";
    const Case cases[] = {
        {"vendor, also changed and new", true, true, true, std::nullopt, "Always allowed",
         "secure",
         "This is part of VelmoraVPN. Its VelmoraVPN code signature is verified, so it can "
         "always connect, even in Lockdown or with the kill switch on.",
         std::nullopt},
        {"changed and new", false, true, true, "Mozilla (ABCDE12345)", "This app has changed",
         "warning", "Before: Mozilla (ABCDE12345). " + held, "Trust this version"},
        {"changed without a previous signer", false, true, false, std::nullopt,
         "This app has changed", "warning", held, "Trust this version"},
        {"new", false, false, true, std::nullopt, "New app", "warning",
         "Firefox started using the network 2 min ago. Decide what it may do, or mark it "
         "reviewed.",
         "Mark reviewed"},
        {"reviewed", false, false, false, std::nullopt, std::nullopt, "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppProfile app = thirdParty();
        // The team ID alone is swapped here, which is enough for the app to count as the vendor's.
        // The name and path stay those of the third-party app.
        if (c.vendor) app.identity.teamID = "K8RW2TF417";
        app.identityChanged = c.changed;
        app.needsReview = c.review;
        app.previousSigner = c.previousSigner;
        const auto notice = appNotice(app, fx::kNow);
        // Presence is checked first, so the dereferences below are valid. The reviewed case
        // expects no notice and leaves the loop body here, so its blank tone and message are never
        // compared.
        ASSERT_EQ(notice.has_value(), c.title.has_value());
        if (!notice) continue;
        EXPECT_EQ(notice->title, *c.title);
        EXPECT_EQ(notice->tone, c.tone);
        EXPECT_EQ(notice->message, c.message);
        EXPECT_EQ(notice->actionLabel, c.button);
    }
}

TEST(AppDetailTexts, TilesCountZerosWithoutTotalsAndNameTheWindow) {
    // With no totals the tiles still appear, all four, filled with zeros, so the layout is the
    // same before and after the history arrives.
    const auto empty = totalsTiles(std::nullopt, HistoryWindow::day);
    ASSERT_EQ(empty.size(), 4u);
    EXPECT_EQ(empty[0].label, "Connections");
    EXPECT_EQ(empty[0].value, "0");
    EXPECT_EQ(empty[0].detail, "24 hours");
    EXPECT_EQ(empty[1].label, "Destinations");
    EXPECT_EQ(empty[2].label, "Data");
    EXPECT_EQ(empty[2].value, "0");
    EXPECT_EQ(empty[2].unit, "B");
    EXPECT_EQ(empty[2].detail, "in and out");
    EXPECT_EQ(empty[3].label, "Blocked");
    EXPECT_EQ(empty[3].detail, "attempts");
    // The unit is optional: the data tile splits its number from "B" or "MB", while a plain count
    // has none.
    EXPECT_FALSE(empty[0].unit);

    AppTotal t;
    t.connections = 12345;
    t.destinations = 87;
    t.bytesIn = 12'000'000;
    t.bytesOut = 300'000;
    t.blocked = 1002;
    const auto tiles = totalsTiles(t, HistoryWindow::month);
    EXPECT_EQ(tiles[0].value, "12,345");
    EXPECT_EQ(tiles[1].detail, "30 days");
    // In and out together make 12,300,000 bytes, shown as "12" with the unit apart. At this size
    // no decimal is kept, unlike the "1.2 MB" of a destination row.
    EXPECT_EQ(tiles[2].value, "12");
    EXPECT_EQ(tiles[2].unit, "MB");
    EXPECT_EQ(tiles[3].value, "1,002");
}

TEST(AppDetailTexts, WindowsAndTheEmptyDestinationLine) {
    // Loading takes precedence: the window isn't mentioned until the load has ended.
    EXPECT_EQ(destinationsEmptyText(true, HistoryWindow::week), "Loading\u2026");
    EXPECT_EQ(destinationsEmptyText(false, HistoryWindow::day),
              "No connections in the last 24 hours.");
    EXPECT_EQ(destinationsEmptyText(false, HistoryWindow::week),
              "No connections in the last 7 days.");
    EXPECT_EQ(destinationsEmptyText(false, HistoryWindow::month),
              "No connections in the last 30 days.");
    // Week is the middle option, between day and month.
    EXPECT_EQ(windowOptions()[1].value, HistoryWindow::week);
}

TEST(AppDetailTexts, FactsAndTheIdentityLine) {
    AppProfile app = thirdParty();
    // An unsigned or team-less app keeps its "Team" row and shows a dash, so the number of facts
    // doesn't change.
    app.identity.teamID.reset();
    app.lastSeen = fx::kNow - 86400.0 * 3;
    const auto facts = appFacts(app, fx::kNow);
    ASSERT_EQ(facts.size(), 4u);
    EXPECT_EQ(facts[0].label, "First seen");
    EXPECT_EQ(facts[1].label, "Last seen");
    // Compared with the formatter's own result: this test is about which time is shown, not how a
    // time is written.
    EXPECT_EQ(facts[1].value, formatTimestamp(app.lastSeen, fx::kNow));
    EXPECT_EQ(facts[2].value, "/usr/bin/app1");
    EXPECT_EQ(facts[3].label, "Team");
    EXPECT_EQ(facts[3].value, "\u2014");

    EXPECT_EQ(identityLine(app.identity), "net.example.app1");
    // The identity line prefers the signing ID and falls back to the path when there is none.
    app.identity.signingID.reset();
    EXPECT_EQ(identityLine(app.identity), "/usr/bin/app1");
}

TEST(AppDetailTexts, FootnoteNamesTheNewAppMode) {
    EXPECT_EQ(permissionsFootnote(NewAppMode::block),
              "Default follows Settings \u203a New apps (Block until I allow). More precise "
              "rules, for a single destination or port, are in Rules.");
    // One mode is checked in full above; for the other two it is enough that the mode's own label
    // stands in the brackets.
    EXPECT_NE(permissionsFootnote(NewAppMode::ask).find("(Ask me)"), std::string::npos);
    EXPECT_NE(permissionsFootnote(NewAppMode::allowAndNotify).find("(Allow and tell me)"),
              std::string::npos);
    EXPECT_EQ(permissionOptions()[0].title, "Default");
    // "Default" carries no action, which means the app has no permission of its own and follows
    // the new-app mode. Code using these options must allow for the empty value.
    EXPECT_FALSE(permissionOptions()[0].value);
    EXPECT_EQ(permissionOptions()[2].value, RuleAction::ask);
    EXPECT_EQ(permissionRows()[1].title, "Inbound");
}

TEST(AppDetailTexts, DestinationRows) {
    struct Case {
        std::int64_t connections;
        std::int64_t blocked;
        NetScope scope;
        std::string subtitle;
        std::optional<std::string> blockedText;
    };
    // The singular is for exactly 1; zero takes the plural. The blocked text disappears at zero.
    // Counts here aren't grouped, so 12000 stays "12000", unlike the tiles' "12,345".
    const Case cases[] = {
        {1, 0, NetScope::internet, "Internet \u00b7 1 connection \u00b7 last 5 min ago",
         std::nullopt},
        {2, 1, NetScope::localNetwork, "Local network \u00b7 2 connections \u00b7 last 5 min ago",
         "1 blocked"},
        {12000, 12000, NetScope::loopback,
         "This computer \u00b7 12000 connections \u00b7 last 5 min ago", "12000 blocked"},
        {0, 0, NetScope::multicast, "Local broadcast \u00b7 0 connections \u00b7 last 5 min ago",
         std::nullopt},
    };
    for (const Case& c : cases) {
        DestinationTotal d;
        d.destination = "example.com";
        d.connections = c.connections;
        d.blocked = c.blocked;
        d.scope = c.scope;
        d.bytesIn = 1'200'000;
        d.bytesOut = 34'000;
        // 300 seconds gives the "last 5 min ago" in the subtitles.
        d.lastSeen = fx::kNow - 300.0;
        const auto texts = destinationRowTexts(d, fx::kNow);
        EXPECT_EQ(texts.subtitle, c.subtitle);
        EXPECT_EQ(texts.blocked, c.blockedText);
        // Both directions are added: 1,200,000 + 34,000 = 1,234,000 bytes, which rounds to 1.2 MB.
        EXPECT_EQ(texts.traffic, "1.2 MB");
        EXPECT_EQ(texts.menuLabel, "Rule for example.com");
    }
    DestinationTotal d;
    d.destination = "example.com";
    // The menu runs block, allow, ask, and the titles need just the destination's text. The
    // wording for ask differs, "Ask about", so the titles can't be made from the action's name
    // alone.
    const auto items = quickRuleItems(d);
    EXPECT_EQ(items[0].title, "Block example.com");
    EXPECT_EQ(items[1].title, "Allow example.com");
    EXPECT_EQ(items[2].title, "Ask about example.com");
    EXPECT_EQ(items[2].action, RuleAction::ask);
}

}  // namespace
}  // namespace velmora
