// The connections list for QML over a live model: deltas, searches, filters and selection
// arrive as row operations (never a reset), and the rows read what the presenters say.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/core/quick/QuickAppModel.hpp"
#include "app/screens/activity/quick/ConnectionDetailsFace.hpp"
#include "app/screens/activity/quick/ConnectionsListModel.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;
using Role = ConnectionsListModel::Role;

// A model with live data, and the list and detail pane on top of it. The order of the members
// matters: face is built from harness.model, and tester and resets watch list, so each must come
// after what it uses.
struct LiveList {
    LiveList() {
        harness.connectWith(snapshot);
        list.setModel(&face);
        details.setModel(&face);
    }
    QVariant at(int row, Role role) { return list.data(list.index(row), role); }

    // 40 connections over 4 apps give 10 for each group, which the row counts below rely on.
    FilterSnapshot snapshot = fx::snapshot({.apps = 4, .connections = 40});
    testing::ModelHarness harness;
    QuickAppModel face{*harness.model};
    ConnectionsListModel list;
    ConnectionDetailsFace details;
    QAbstractItemModelTester tester{&list, QAbstractItemModelTester::FailureReportingMode::Warning};
    // Already listening when the constructor's body attaches the model, so even the first fill has
    // to arrive without a reset. A reset would make a view lose its scroll position and rebuild
    // its rows.
    QSignalSpy resets{&list, &QAbstractItemModel::modelReset};
};

// Starts with one collapsed header for each app and changes one setting at a time, each building
// on the one before.
TEST(ConnectionsListModel, StartsGroupedAndFollowsTheFiltersByRows) {
    LiveList l;
    EXPECT_EQ(l.list.rowCount(), 4);
    EXPECT_EQ(l.at(0, Role::kindRole).toString(), "header");
    EXPECT_EQ(l.list.countLine(), QString::fromUtf8("40 connections \u00B7 4 apps"));
    // Opening one group adds its 10 rows beneath the header: 4 + 10 = 14.
    l.list.toggleExpanded(l.at(0, Role::appKeyRole).toString());
    EXPECT_EQ(l.list.rowCount(), 14);
    EXPECT_EQ(l.at(1, Role::kindRole).toString(), "row");
    EXPECT_TRUE(l.at(1, Role::indentRole).toBool());
    EXPECT_EQ(l.at(0, Role::chevronRole).toString(), "chevronDown");

    l.list.setGrouped(false);
    EXPECT_EQ(l.list.rowCount(), 40);
    EXPECT_EQ(l.at(0, Role::destinationRole).toString(), "host0.example.com");
    l.list.setVerdict("blocked");
    EXPECT_EQ(l.list.rowCount(), 8);  // every fifth
    EXPECT_EQ(l.at(0, Role::dataTextRole).toString(), QString::fromUtf8("\u2014"));
    // Filters add up: the verdict filter is still on, and none of the 8 blocked records is
    // inbound.
    l.list.setDirection("inbound");
    EXPECT_EQ(l.list.rowCount(), 0);
    EXPECT_EQ(l.list.emptyText(), "Nothing has connected in the last five minutes.");
    // There is no search to clear, so the empty list offers no action.
    EXPECT_FALSE(l.list.emptyActionLabel().isValid());
    EXPECT_EQ(l.resets.count(), 0);
}

// A change in the data must touch just the rows concerned, so the test counts signals as well as
// reading the result.
TEST(ConnectionsListModel, ALiveDeltaUpdatesRowsInPlace) {
    LiveList l;
    l.list.setGrouped(false);
    QSignalSpy changed(&l.list, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&l.list, &QAbstractItemModel::rowsRemoved);
    l.harness.link.pushDelta(fx::trafficDelta(l.snapshot, 5, 1'000'000, 0));
    l.harness.run();
    // The five newest records got more bytes and stay where they were.
    EXPECT_EQ(removed.count(), 0);
    // One signal for each changed record, and none for the other 35.
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(l.at(0, Role::dataTextRole).toString(), QString::fromUtf8("1.0 MB \u00B7 100 B"));

    LiveDelta gone = fx::quietDelta();
    // A removal arrives in a delta of its own and takes out a single row, leaving 39.
    gone.removed.push_back(fx::record(0).id);
    l.harness.link.pushDelta(gone);
    l.harness.run();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(l.list.rowCount(), 39);
    EXPECT_EQ(l.resets.count(), 0);
}

// Search text and selection live in the app model, so the list and the detail pane both follow it
// and not each other.
TEST(ConnectionsListModel, SearchSelectionAndTheDetailPane) {
    LiveList l;
    l.harness.model->setSearchText("app 3");
    EXPECT_EQ(l.list.rowCount(), 1 + 10);  // the group, opened by the search
    // The action to clear is there as soon as a search is set, even while rows still match.
    EXPECT_EQ(l.list.emptyActionLabel().toString(), "Clear search");
    l.harness.model->setSearchText("nothing like it");
    EXPECT_EQ(l.list.rowCount(), 0);
    EXPECT_EQ(l.list.emptyText(), QString::fromUtf8("No connections match \u201Cnothing like it\u201D."));
    EXPECT_EQ(l.list.emptyActionLabel().toString(), "Clear search");
    // Clearing also ends the opening done by the search: the four headers are collapsed again.
    l.list.clearSearch();
    EXPECT_EQ(l.list.rowCount(), 4);

    l.list.setGrouped(false);
    EXPECT_FALSE(l.details.present());
    const QString id = l.at(2, Role::recordIDRole).toString();
    // Toggling selects the record, and the pane appears because it reads the same selection;
    // toggling the same ID again clears both.
    l.list.toggleSelection(id);
    EXPECT_TRUE(l.at(2, Role::selectedRole).toBool());
    EXPECT_TRUE(l.details.present());
    EXPECT_EQ(l.details.rows().size(), 10);
    l.list.toggleSelection(id);
    EXPECT_FALSE(l.details.present());

    l.list.toggleSelection(id);
    // Closing the pane has to clear the selection in the model, or the row would stay marked with
    // no details shown.
    l.details.close();
    EXPECT_FALSE(l.harness.state().selectedConnection.has_value());
    EXPECT_EQ(l.resets.count(), 0);
}

// Menu entries are found by record ID and action name, so the record needn't be selected.
TEST(ConnectionsListModel, ContextMenuReachesTheModel) {
    LiveList l;
    l.list.setGrouped(false);
    const QString id = l.at(0, Role::recordIDRole).toString();
    const QVariantList menu = l.list.contextMenu(id);
    ASSERT_EQ(menu.size(), 7);
    EXPECT_EQ(menu[0].toMap()["title"].toString(),
              QString::fromUtf8("Block App 0 \u2192 host0.example.com"));
    // Connecting may have left commands waiting, so the test expects exactly one more rather than
    // a fixed total.
    const std::size_t sent = l.harness.link.commands.size();
    l.list.trigger(id, "blockDirection");
    ASSERT_EQ(l.harness.link.commands.size(), sent + 1);
    EXPECT_TRUE(std::holds_alternative<FilterCommand::SetAppPermission>(
        l.harness.link.commands.back().command.value));
}

}  // namespace
}  // namespace velmora
