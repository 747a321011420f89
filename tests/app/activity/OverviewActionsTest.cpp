// What the overview's controls do to the app model: navigation with the search, app or record
// that narrows the next screen, the review rows' permissions, and switching the firewall on.
#include <gtest/gtest.h>

#include "app/screens/activity/OverviewActions.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// Calls the overview's action functions on a connected app model and reads back the state, the
// commands sent or the activations requested. Navigation and selection are visible in h.state()
// right after the call. A permission change takes longer: h.run() brings the command to the link,
// then a reply and another h.run() complete it.
struct Overview : ::testing::Test {
    Overview() { h.connectWith(fx::snapshot()); }
    testing::ModelHarness h;
};

TEST_F(Overview, ADestinationOpensTheConnectionsSearchedForIt) {
    openDestination(*h.model, "example.com");
    EXPECT_EQ(h.state().searchText, "example.com");
    EXPECT_EQ(h.state().section, AppSection::connections);
}

TEST_F(Overview, TheUnknownDestinationOpensTheConnectionsWithoutASearch) {
    // Its label is no text any record carries, so searching for it would match nothing.
    h.model->setSearchText("left over");
    // The search left over from before must be removed, not merely left alone, or it would narrow
    // the list that opens.
    openDestination(*h.model, "Unknown destination");
    EXPECT_EQ(h.state().searchText, "");
    EXPECT_EQ(h.state().section, AppSection::connections);
}

TEST_F(Overview, ReturnInTheSearchFieldOpensTheConnectionsEvenWhenEmpty) {
    submitOverviewSearch(*h.model);
    EXPECT_EQ(h.state().section, AppSection::connections);
    EXPECT_EQ(h.state().searchText, "");
    h.model->setSection(AppSection::overview);
    h.model->setSearchText("fire");
    submitOverviewSearch(*h.model);
    EXPECT_EQ(h.state().searchText, "fire") << "the typed text is the search";
}

TEST_F(Overview, ReviewOpensTheAppAndSendsNothing) {
    // The link may already hold commands from connecting, so the number is compared before and
    // after instead of expecting none.
    const std::size_t before = h.link.commands.size();
    reviewApp(*h.model, fx::appKey(1));
    EXPECT_EQ(h.state().selectedApp, fx::appKey(1));
    EXPECT_EQ(h.state().section, AppSection::apps);
    EXPECT_EQ(h.link.commands.size(), before);
}

TEST_F(Overview, BlockAndAllowSetTheOutboundPermission) {
    for (RuleAction action : {RuleAction::block, RuleAction::allow}) {
        setReviewPermission(*h.model, fx::appKey(2), action);
        h.run();
        ASSERT_FALSE(h.link.commands.empty());
        // The newest command is the one just sent. std::get throws if it is of another kind, which
        // fails the test.
        const auto& sent =
            std::get<FilterCommand::SetAppPermission>(h.link.commands.back().command.value);
        EXPECT_EQ(sent.appKey, fx::appKey(2));
        // The call passes only the app's key, so the name in the command has to come from the
        // model's own data.
        EXPECT_EQ(sent.appName, "App 2");
        EXPECT_EQ(sent.direction, FlowDirection::outbound);
        EXPECT_EQ(sent.action, action);
        // The first command is answered before the loop sends the second, so the two do not
        // overlap. The successful reply is also what the check for a missing toast relies on.
        h.link.replyCommand(h.ok());
        h.run();
    }
    EXPECT_EQ(h.state().section, AppSection::overview) << "no navigation";
    EXPECT_FALSE(h.state().toast) << "nothing shows on success";
}

TEST_F(Overview, ALogRowSelectsItsRecord) {
    const UUID id = fx::uuidFor(3, 1);
    openLogRecord(*h.model, id);
    EXPECT_EQ(h.state().selectedConnection, id);
    EXPECT_EQ(h.state().section, AppSection::connections);
}

TEST_F(Overview, TurningOnIsAUserInitiatedActivation) {
    // Activations recorded during setup would mix with the one under test, so the list is emptied
    // first and must then hold exactly one entry.
    h.extensions.activations.clear();
    turnOnFirewall(*h.model);
    EXPECT_EQ(h.extensions.activations, std::vector<bool>{true});
}

}  // namespace
}  // namespace velmora
