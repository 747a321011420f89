// The Qt faces of the apps screen and the app detail over the app model on the in-memory
// link: lists follow the model by rows (never a reset), the detail's own state starts over
// with another app, its loads drop stale replies, and its actions reach the model.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/screens/apps-rules/quick/AppDetailFace.hpp"
#include "app/screens/apps-rules/quick/AppsScreenFace.hpp"
#include "app/screens/common/quick/KeyedRowsModel.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

struct Faces : testing::ModelHarness {
    Faces() : quick(*model) {
        FilterSnapshot s = fx::snapshot({.apps = 4, .connections = 0});
        // The fixture's default identity counts as the maker's own app, which is always allowed.
        // Another team ID makes these ordinary apps that can have rules and notices.
        for (AppProfile& app : s.apps) app.identity.teamID = "ABCDE12345";
        // App 3 is the one new app. That puts it at the top of the list and gives its detail a
        // notice with an action.
        s.apps[3].needsReview = true;
        connectWith(s);
        while (!link.commands.empty()) link.replyCommand(ok());
        run();
    }
    template <class Case>
    const Case& lastCommand() const {
        // Reads the newest command still unanswered. std::get throws if that command is of another
        // kind, and link.commands must not be empty. The result refers into the list, so copy it
        // before replying to the command.
        return std::get<Case>(link.commands.back().command.value);
    }
    QuickAppModel quick;
};

TEST(AppsScreenFace, FollowsTheModelAndSelects) {
    Faces h;
    AppsScreenFace face;
    face.setAppModel(&h.quick);
    // The tester watches the signals of the rows model while the test runs and aborts on an
    // inconsistent insert, move or remove.
    QAbstractItemModelTester tester(face.apps(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(face.apps(), &QAbstractItemModel::modelReset);
    ASSERT_EQ(face.apps()->count(), 4);
    EXPECT_EQ(face.apps()->rows()[0].value("key").toString(),
              QString::fromStdString(fx::appKey(3)));  // new first
    // Nothing has been selected yet, so the detail falls back to the first listed app.
    EXPECT_EQ(face.detailKey(), QString::fromStdString(fx::appKey(3)));
    EXPECT_EQ(face.emptyText(), "");

    // An app whose code changes moves to the top with its badge.
    AppProfile changed = h.state().apps.at(fx::appKey(2));
    // A changed identity ranks above a new app, so app 2 must pass app 3, which was first until
    // now.
    changed.identityChanged = true;
    LiveDelta delta = fx::quietDelta();
    delta.appsChanged = {changed};
    h.link.pushDelta(delta);
    h.run();
    EXPECT_EQ(face.apps()->rows()[0].value("key").toString(),
              QString::fromStdString(fx::appKey(2)));
    EXPECT_EQ(face.apps()->rows()[0].value("badge").toString(), "CHANGED");
    // The move to the top must come as row changes. A reset would give the right rows too, but a
    // view would lose its place.
    EXPECT_EQ(resets.count(), 0);

    face.setFilter("blocked");
    EXPECT_EQ(face.apps()->count(), 0);
    EXPECT_EQ(face.emptyText(), "No apps match.");
    EXPECT_EQ(face.detailKey(), "");  // nothing listed, nothing selected
    // An unknown filter name is ignored and the last valid filter stays.
    face.setFilter("nonsense");
    EXPECT_EQ(face.filter(), "blocked");

    face.setFilter("all");
    face.select(QString::fromStdString(fx::appKey(1)));
    EXPECT_EQ(h.state().selectedApp, fx::appKey(1));
    EXPECT_EQ(face.detailKey(), QString::fromStdString(fx::appKey(1)));
    const int row = face.apps()->indexOf(QString::fromStdString(fx::appKey(1)));
    EXPECT_TRUE(face.apps()->rows()[row].value("selected").toBool());
    // The query hides every row, yet the detail stays because app 1 was selected explicitly.
    // Above, with no selection, an empty list left the detail empty.
    face.setQuery("no such app");  // the selection stays
    EXPECT_EQ(face.detailKey(), QString::fromStdString(fx::appKey(1)));
}

// Builds the reply to a destinations query, in the order of the names given and with two
// connections for each. A name may occur twice.
HistoryResult destinationsResult(std::vector<std::string> names) {
    HistoryResult r;
    for (auto& name : names) {
        DestinationTotal d;
        d.destination = std::move(name);
        d.connections = 2;
        r.destinations.push_back(d);
    }
    return r;
}

TEST(AppDetailFace, LoadsPerAppAndWindowAndDropsStaleReplies) {
    Faces h;
    AppDetailFace face;
    face.setAppModel(&h.quick);
    face.setAppKey(QString::fromStdString(fx::appKey(1)));
    // One load sends two queries, the app's totals first and its destinations second. The replies
    // below are given in that order.
    ASSERT_EQ(h.link.queries.size(), 2u);
    EXPECT_TRUE(face.loading());
    EXPECT_EQ(face.destinationsEmptyText(), "Loading\u2026");
    EXPECT_EQ(face.tiles()[0].toMap().value("value").toString(), "0");

    // The day's two queries are still open, so the week's two come on top and make four.
    face.chooseWindow("week");  // before the day's replies arrive
    ASSERT_EQ(h.link.queries.size(), 4u);
    EXPECT_EQ(face.window(), "week");
    // These two replies answer the day's queries. Neither may fill the detail or end the loading
    // state, since the week's load has replaced them.
    h.link.replyQuery({});
    h.link.replyQuery(destinationsResult({"day.example"}));  // the older load: dropped
    EXPECT_EQ(face.destinations()->count(), 0);
    EXPECT_TRUE(face.loading());
    HistoryResult totals;
    totals.appTotals = {AppTotal{.connections = 1234}};
    h.link.replyQuery(totals);
    h.link.replyQuery(destinationsResult({"week.example", "Unknown"}));
    EXPECT_FALSE(face.loading());
    // The total of 1234 is shown with a thousands separator.
    EXPECT_EQ(face.tiles()[0].toMap().value("value").toString(), "1,234");
    EXPECT_EQ(face.tiles()[0].toMap().value("detail").toString(), "7 days");
    ASSERT_EQ(face.destinations()->count(), 2);
    // A row's key is its direction and destination joined by a bar. The quick rule calls take this
    // key.
    EXPECT_EQ(face.destinations()->rows()[0].value("key").toString(), "outbound|week.example");
    EXPECT_TRUE(face.destinations()->rows()[0].value("offersRule").toBool());
    // "Unknown" stands for a destination without a name, so no rule can be made from it.
    EXPECT_FALSE(face.destinations()->rows()[1].value("offersRule").toBool());
    EXPECT_EQ(face.destinationsEmptyText(), "");

    // Another app starts over at "24 hours" with nothing loaded yet.
    face.setAppKey(QString::fromStdString(fx::appKey(2)));
    EXPECT_EQ(face.window(), "day");
    EXPECT_EQ(face.destinations()->count(), 0);
    EXPECT_EQ(face.tiles()[0].toMap().value("value").toString(), "0");
    // The new app's load starts at once. The newest query already names app 2.
    EXPECT_EQ(h.link.queries.back().query.appKey, fx::appKey(2));
}

TEST(AppDetailFace, ActionsReachTheModel) {
    Faces h;
    AppDetailFace face;
    face.setAppModel(&h.quick);
    face.setAppKey(QString::fromStdString(fx::appKey(3)));
    // The empty reply answers the totals query, which comes first, so that the next reply reaches
    // the destinations.
    h.link.replyQuery({});
    // A destination repeated by the service keeps a row of its own.
    h.link.replyQuery(destinationsResult({"example.com", "Unknown", "example.com"}));
    ASSERT_EQ(face.destinations()->count(), 3);
    // The suffix keeps the second example.com row apart from the first. Keyed rows need distinct
    // keys.
    EXPECT_EQ(face.destinations()->rows()[2].value("key").toString(), "outbound|example.com#2");

    face.quickRule("outbound|example.com", "block");
    ASSERT_EQ(h.link.commands.size(), 1u);
    // A copy, not a reference: the command leaves the link when it is answered, and the rule's id
    // is needed again for the delete further down.
    const FirewallRule rule = h.lastCommand<FilterCommand::UpsertRule>().rule;
    EXPECT_EQ(rule.remote, RemoteMatch::host("example.com"));
    EXPECT_EQ(rule.appKey, fx::appKey(3));
    Policy policy = h.state().policy;
    policy.rules.push_back(rule);
    // Sending the command doesn't list the rule. The detail reads its rules from the model's
    // policy, which changes with this reply.
    h.link.replyCommand(h.ok(std::nullopt, policy));
    h.run();
    EXPECT_EQ(h.state().toast->message, "Block App 3 \u2192 example.com");
    ASSERT_EQ(face.rules()->count(), 1);  // listed once the reply's policy is in
    EXPECT_EQ(face.rulesCount(), "1");

    face.quickRule("outbound|Unknown", "block");  // the placeholder offers no rule
    EXPECT_TRUE(h.link.commands.empty());

    face.setPermission("inbound", "ask");
    // Checked before the next call, as the reference points into the link's command list.
    const auto& permission = h.lastCommand<FilterCommand::SetAppPermission>();
    EXPECT_EQ(permission.direction, FlowDirection::inbound);
    EXPECT_EQ(permission.action, RuleAction::ask);
    // An empty action name clears the permission, so the command carries no action at all.
    face.setPermission("outbound", "");
    EXPECT_FALSE(h.lastCommand<FilterCommand::SetAppPermission>().action);

    face.runNoticeAction();  // a new app: "Mark reviewed"
    EXPECT_EQ(h.lastCommand<FilterCommand::MarkReviewed>().appKey, fx::appKey(3));

    face.deleteRule(QString::fromStdString(rule.id.string()));
    EXPECT_EQ(h.lastCommand<FilterCommand::DeleteRule>().id, rule.id);

    // No command is sent for this. The model switches to the rules section and remembers which app
    // the new rule is for.
    face.addRule();
    EXPECT_EQ(h.state().section, AppSection::rules);
    EXPECT_EQ(h.state().newRuleForApp, fx::appKey(3));
}

}  // namespace
}  // namespace velmora
