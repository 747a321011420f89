// The apps list: the filter, the search, the stable order, the empty texts, the app the
// detail shows, and each row's badge, second line and permission marks.
#include <gtest/gtest.h>

#include "app/screens/apps-rules/AppsList.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// Returns the display names, not the app keys, in list order, so that the expected lists below
// stay readable.
std::vector<std::string> keys(const std::vector<AppProfile>& apps) {
    std::vector<std::string> out;
    for (const AppProfile& app : apps) out.push_back(app.identity.displayName);
    return out;
}

// Sets only app, direction and action. With the other fields at their defaults this is a permanent
// rule for the whole app, the kind the permission marks count.
FirewallRule ruleFor(std::string appKey, RuleDirection direction = RuleDirection::outbound,
                     RuleAction action = RuleAction::block) {
    FirewallRule rule;
    rule.appKey = std::move(appKey);
    rule.direction = direction;
    rule.action = action;
    return rule;
}

// Five apps, newest last seen first by number: Firefox (new), Thunderbird (changed),
// Spotify (3 blocked), curl (named by a switched-off rule), Transmission.
AppState fiveApps() {
    AppState state = AppState::initial(fx::kNow);
    const char* names[] = {"Firefox", "Thunderbird", "Spotify", "curl", "Transmission"};
    for (std::size_t i = 0; i < 5; ++i) {
        // Each app was last seen a minute before the one in front of it, so with no flags set the
        // order would be that of the names array.
        AppProfile app = fx::app(i, fx::kNow - 60.0 * static_cast<double>(i));
        app.identity.displayName = names[i];
        app.identity.signingID = "org.example." + std::string(names[i]);
        // Every path contains "firefox-path". A search that read paths would find all five apps.
        app.identity.path = "/opt/firefox-path/" + std::string(names[i]);
        state.apps[app.key()] = app;
    }
    // fx::appKey(i) must equal the key of fx::app(i). Otherwise the subscript would quietly add a
    // blank app instead of marking Firefox.
    state.apps[fx::appKey(0)].needsReview = true;
    state.apps[fx::appKey(1)].identityChanged = true;
    state.apps[fx::appKey(2)].blocked = 3;
    FirewallRule off = ruleFor(fx::appKey(3));
    // A switched-off rule still counts for the rules filter, so curl is listed there.
    off.enabled = false;
    state.policy.rules = {off, ruleFor("path:/usr/bin/gone")};
    return state;
}

TEST(AppsList, FiltersKeepTheirAppsInOrder) {
    const AppState state = fiveApps();
    struct Case {
        AppFilter filter;
        std::vector<std::string> names;
    };
    // Thunderbird comes before Firefox although it was seen a minute earlier, because a changed
    // app ranks above a new one.
    const Case cases[] = {
        {AppFilter::all, {"Thunderbird", "Firefox", "Spotify", "curl", "Transmission"}},
        {AppFilter::review, {"Thunderbird", "Firefox"}},
        {AppFilter::rules, {"curl"}},  // a rule for an unrecorded app adds nothing
        {AppFilter::blocked, {"Spotify"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.filter)));
        EXPECT_EQ(keys(filteredApps(state, "", c.filter)), c.names);
    }
    // Without rules, the rules filter must give an empty list, not fall back to all apps.
    AppState noRules = state;
    noRules.policy.rules.clear();
    EXPECT_TRUE(filteredApps(noRules, "", AppFilter::rules).empty());
}

TEST(AppsList, SearchReadsNamesAndSigningIDsInAnyCaseButNeverPaths) {
    const AppState state = fiveApps();
    struct Case {
        std::string query;
        std::vector<std::string> names;
    };
    // The search matches a piece of the display name or the signing ID. The query is used as
    // typed, so the leading space in " fox" keeps it from matching Firefox.
    const Case cases[] = {
        {"FIRE", {"Firefox"}},
        {"org.example.spot", {"Spotify"}},
        {"ORG.EXAMPLE.C", {"curl"}},
        {"firefox-path", {}},  // only in the paths
        {" fox", {}},          // no trimming
        {"", {"Thunderbird", "Firefox", "Spotify", "curl", "Transmission"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(keys(filteredApps(state, c.query, AppFilter::all)), c.names);
    }
    // Search and filter apply together. Every signing ID starts with "org.example." and so
    // contains an "r", which leaves the narrowing to the review filter.
    EXPECT_EQ(keys(filteredApps(state, "r", AppFilter::review)),
              (std::vector<std::string>{"Thunderbird", "Firefox"}));
}

TEST(AppsList, ChangedThenNewThenLatestSeen) {
    AppState state = AppState::initial(fx::kNow);
    struct App {
        const char* name;
        bool changed;
        bool review;
        double ago;
    };
    // The times work against the flags. "both" was seen longest ago, at 999 seconds, yet comes
    // first, and it beats "changed" at 800 because it also needs review. Only the two plain apps
    // are left to the time alone, 10 seconds before 500.
    const App apps[] = {{"old plain", false, false, 500}, {"new plain", false, false, 10},
                        {"review", false, true, 900},     {"changed", true, false, 800},
                        {"both", true, true, 999}};
    // The running number gives each app its own key. A repeated key would overwrite an earlier app
    // in the map.
    std::size_t n = 0;
    for (const App& a : apps) {
        AppProfile p = fx::app(n++, fx::kNow - a.ago);
        p.identity.displayName = a.name;
        p.identityChanged = a.changed;
        p.needsReview = a.review;
        state.apps[p.key()] = p;
    }
    EXPECT_EQ(keys(filteredApps(state, "", AppFilter::all)),
              (std::vector<std::string>{"both", "changed", "review", "new plain", "old plain"}));
}

TEST(AppsList, EmptyTextsAndTheAppTheDetailShows) {
    AppState empty = AppState::initial(fx::kNow);
    EXPECT_EQ(appsEmptyText(empty), "Apps appear here the first time they use the network.");
    // With no apps recorded, there is nothing for the detail to show.
    EXPECT_FALSE(detailAppKey(empty, {}));

    AppState state = fiveApps();
    // The text depends on whether any app is recorded, not on whether the list is empty: here five
    // apps exist. The caller decides when to show it.
    EXPECT_EQ(appsEmptyText(state), "No apps match.");
    const auto listed = filteredApps(state, "", AppFilter::blocked);
    // With no selection the detail takes the first listed app, here Spotify with its 3 blocked
    // connections. Looking this up must not select it, as the next check shows.
    EXPECT_EQ(detailAppKey(state, listed), fx::appKey(2));  // the first listed, not written back
    EXPECT_FALSE(state.selectedApp);
    state.selectedApp = fx::appKey(4);  // hidden by the filter, still shown
    EXPECT_EQ(detailAppKey(state, listed), fx::appKey(4));
    // A selected key without a record gives nothing, even though the filtered list still has an
    // app to fall back to.
    state.selectedApp = "path:/usr/bin/gone";  // selected, then gone: the placeholder
    EXPECT_FALSE(detailAppKey(state, listed));
}

TEST(AppsList, RowBadgesAndSecondLines) {
    testing::ModelHarness h;
    h.connectWith(fx::snapshot({.apps = 0, .connections = 0}));
    struct Case {
        bool changed;
        bool review;
        bool vendor;
        std::optional<std::string> badge;
        std::string color;
        std::string subtitle;
    };
    // Changed outranks new when both are set. The last row is the maker's own app, whose second
    // line says so instead of giving the time.
    const Case cases[] = {
        {true, true, false, "CHANGED", "warning", "Last seen 3 min ago"},
        {false, true, false, "NEW", "accent", "Last seen 3 min ago"},
        {false, false, false, std::nullopt, "", "Last seen 3 min ago"},
        {false, false, true, std::nullopt, "", "VelmoraVPN \u00b7 always allowed"},
    };
    for (const Case& c : cases) {
        // 200 seconds is 3 minutes and 20 seconds, shown as "3 min ago". The same clock serves
        // both sides, so the text can't drift.
        AppProfile app = fx::app(1, h.now() - 200.0);
        app.identityChanged = c.changed;
        app.needsReview = c.review;
        // The fixture's default identity already counts as the maker's own, so only the ordinary
        // apps need another team ID.
        if (!c.vendor) app.identity.teamID = "ABCDE12345";
        const AppRowTexts texts = appRowTexts(*h.model, app, h.now());
        EXPECT_EQ(texts.name, "App 1");
        EXPECT_EQ(texts.badge, c.badge);
        EXPECT_EQ(texts.badgeColor, c.color);
        EXPECT_EQ(texts.subtitle, c.subtitle);
    }
}

TEST(AppsList, PermissionMarksCountOnlyPermanentWholeAppRules) {
    testing::ModelHarness h;
    h.connectWith(fx::snapshot({.apps = 1, .connections = 0}));
    const std::string key = fx::appKey(0);
    struct Case {
        const char* what;
        FirewallRule rule;
        std::string outMark, outColor, outSpoken, inMark;
    };
    FirewallRule temporary = ruleFor(key, RuleDirection::outbound, RuleAction::allow);
    // The rule is still in force for ten minutes, but a mark stands for a lasting permission, so
    // it doesn't count.
    temporary.expires = fx::kNow + 600.0;
    FirewallRule limited = ruleFor(key, RuleDirection::outbound, RuleAction::allow);
    // A rule for a single port says nothing about the app as a whole, so it leaves no mark.
    limited.port = PortMatch::single(443);
    // The dot in the secondary colour means that no permission is set. A rule for any direction
    // marks neither side: only a rule for exactly that direction counts.
    const Case cases[] = {
        {"allow", ruleFor(key, RuleDirection::outbound, RuleAction::allow), "\u2713", "secure",
         "Outbound: Allow", "\u00b7"},
        {"block", ruleFor(key, RuleDirection::outbound, RuleAction::block), "\u2715", "danger",
         "Outbound: Block", "\u00b7"},
        {"ask in", ruleFor(key, RuleDirection::inbound, RuleAction::ask), "\u00b7",
         "textSecondary", "Outbound: default", "?"},
        {"any direction", ruleFor(key, RuleDirection::any, RuleAction::block), "\u00b7",
         "textSecondary", "Outbound: default", "\u00b7"},
        {"temporary", temporary, "\u00b7", "textSecondary", "Outbound: default", "\u00b7"},
        {"one port", limited, "\u00b7", "textSecondary", "Outbound: default", "\u00b7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Policy policy = h.state().policy;
        // Replaces the whole rule list, so that no case sees the rule of the one before it.
        policy.rules = {c.rule};
        // The command itself doesn't matter here. It only gives the link something to answer,
        // because the policy reaches the model with a reply.
        h.model->send(FilterCommand{FilterCommand::ClearHistory{}}, true);
        h.link.replyCommand(h.ok(std::nullopt, policy));
        h.run();
        const AppRowTexts texts = appRowTexts(*h.model, h.state().apps.at(key), h.now());
        EXPECT_EQ(texts.outbound.mark, c.outMark);
        EXPECT_EQ(texts.outbound.color, c.outColor);
        EXPECT_EQ(texts.outbound.spoken, c.outSpoken);
        EXPECT_EQ(texts.inbound.mark, c.inMark);
    }
    // The inbound mark's spoken text isn't covered by the cases above, so it is checked on its
    // own.
    EXPECT_EQ(permissionMark(FlowDirection::inbound, RuleAction::ask).spoken, "Inbound: Ask");
}

TEST(AppsList, FilterRawValuesAndOptions) {
    EXPECT_EQ(fromString<AppFilter>("review"), AppFilter::review);
    // The raw values are matched by exact case, unlike the search text.
    EXPECT_FALSE(fromString<AppFilter>("Review"));
    std::vector<std::string> titles;
    for (const auto& option : appFilterOptions()) titles.emplace_back(option.title);
    // The titles are compared as a list, so their order is fixed as well.
    EXPECT_EQ(titles, (std::vector<std::string>{"All", "Review", "Rules", "Blocked"}));
}

}  // namespace
}  // namespace velmora
