// The context menu's and the detail pane's actions reach the service as the app model's
// commands; the copy actions send nothing and hand back the clipboard's text.
#include <gtest/gtest.h>

#include "app/screens/activity/ConnectionsCommands.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// A connected model with the commands of its start already answered, so the last one in the list
// is the test's own.
struct Screen : testing::ModelHarness {
    Screen() {
        connectWith(fx::snapshot());
        while (!link.commands.empty()) link.replyCommand(ok());
        run();
    }
    // The newest command as the type the test expects; std::get throws if it is another one. At
    // least one command must be waiting. The reference points into the list, so use it before that
    // command is answered.
    template <class Case>
    const Case& last() {
        return std::get<Case>(link.commands.back().command.value);
    }
};

TEST(ConnectionsCommands, MenuActionsSendTheirCommands) {
    Screen h;
    // An inbound record with an inferred host makes two choices visible: the rule has to take the
    // address and the record's own direction.
    ConnectionRecord r = fx::record(1, {.app = 2, .direction = FlowDirection::inbound});
    r.hostIsInferred = true;

    EXPECT_EQ(runMenuAction(*h.model, r, ConnectionMenuAction::blockDestination), std::nullopt);
    // A copy, because replyCommand() below takes the command off the list.
    auto rule = h.last<FilterCommand::UpsertRule>().rule;
    EXPECT_EQ(rule.action, RuleAction::block);
    EXPECT_EQ(rule.remote, RemoteMatch::ip("203.0.113.5"));  // the inferred host is not used
    EXPECT_EQ(rule.direction, RuleDirection::inbound);
    h.link.replyCommand(h.ok());
    h.run();
    EXPECT_EQ(h.state().toast->message, "Blocked App 2 \u2192 203.0.113.5");

    runMenuAction(*h.model, r, ConnectionMenuAction::allowDestination);
    EXPECT_EQ(h.last<FilterCommand::UpsertRule>().rule.action, RuleAction::allow);
    // A refused command shows the service's own message, so the success text must wait for the
    // reply instead of being shown on sending.
    h.link.replyCommand(h.failed("That rule isn't valid."));
    h.run();
    EXPECT_EQ(h.state().toast->message, "That rule isn't valid.");  // no success toast

    runMenuAction(*h.model, r, ConnectionMenuAction::blockDirection);
    const auto& permission = h.last<FilterCommand::SetAppPermission>();
    EXPECT_EQ(permission.appKey, fx::appKey(2));
    EXPECT_EQ(permission.direction, FlowDirection::inbound);
    EXPECT_EQ(permission.action, RuleAction::block);

    // Taken before the copy actions, so the same count afterwards proves that they sent nothing.
    const std::size_t sent = h.link.commands.size();
    EXPECT_EQ(runMenuAction(*h.model, r, ConnectionMenuAction::copyAddress), "203.0.113.5:443");
    EXPECT_EQ(runMenuAction(*h.model, r, ConnectionMenuAction::copyHostName), "example.com");
    EXPECT_EQ(h.link.commands.size(), sent);
}

// The destination button does the opposite of the verdict: it allows what was blocked, and blocks
// what was allowed or is pending.
TEST(ConnectionsCommands, DetailsActions) {
    Screen h;
    ConnectionRecord blocked = fx::record(1, {.verdict = Verdict::blocked});
    runDetailsAction(*h.model, blocked, DetailsAction::destination);
    EXPECT_EQ(h.last<FilterCommand::UpsertRule>().rule.action, RuleAction::allow);
    // This host was reported and not inferred, so the rule uses the name and not the address.
    EXPECT_EQ(h.last<FilterCommand::UpsertRule>().rule.remote, RemoteMatch::host("example.com"));

    // Nothing is answered here, so commands pile up and last() reads the newest one.
    for (Verdict v : {Verdict::allowed, Verdict::pending}) {
        runDetailsAction(*h.model, fx::record(2, {.verdict = v}), DetailsAction::destination);
        EXPECT_EQ(h.last<FilterCommand::UpsertRule>().rule.action, RuleAction::block);
    }

    runDetailsAction(*h.model, fx::record(3), DetailsAction::blockDirection);
    EXPECT_EQ(h.last<FilterCommand::SetAppPermission>().direction, FlowDirection::outbound);
    EXPECT_EQ(h.last<FilterCommand::SetAppPermission>().action, RuleAction::block);

    // Selected first, so the test can see that leaving for the app's page keeps the selection.
    h.model->setSelectedConnection(fx::record(3).id);
    const std::size_t sent = h.link.commands.size();
    runDetailsAction(*h.model, fx::record(3, {.app = 1}), DetailsAction::openInApps);
    EXPECT_EQ(h.state().selectedApp, fx::appKey(1));
    EXPECT_EQ(h.state().section, AppSection::apps);
    EXPECT_EQ(h.state().selectedConnection, fx::record(3).id);  // kept for the way back
    EXPECT_EQ(h.link.commands.size(), sent);
}

}  // namespace
}  // namespace velmora
