// The overview's Qt face: its lists follow the model by rows (no resets), the glass filter and
// the signal board choose what they hold, and its invokables reach the model.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include "app/core/quick/QuickAppModel.hpp"
#include "app/screens/activity/quick/OverviewFace.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// Pushes live changes into the app model and checks what the overview's Qt face shows, then works
// the face's setters and invokables and checks the lists or the model. A change goes from the link
// into the model and through QuickAppModel to the face, and settle() has to run before the result
// is read. keys() reduces a list to its row keys, which is enough to compare content and order.
QStringList keys(const KeyedRowsModel& model) {
    QStringList out;
    for (const QVariantMap& row : model.rows()) out << row.value("key").toString();
    return out;
}

struct Face : ::testing::Test {
    Face() {
        snapshot = fx::snapshot({.apps = 3, .connections = 6});
        h.connectWith(snapshot);
    }
    // The harness runs first, so that Qt events posted by its work are delivered in the same call.
    void settle() {
        h.run();
        QCoreApplication::processEvents();
    }
    testing::ModelHarness h;
    FilterSnapshot snapshot;
    // Members are built in the order of declaration, so the harness must stand above this one,
    // which takes a reference to its model. The constructor body connects only afterwards, when
    // both exist.
    QuickAppModel quick{*h.model};
};

TEST_F(Face, GlassListsFollowTheModelByRows) {
    OverviewFace face(&quick);
    // The tester watches the list's signals and indexes during the changes below. In fatal mode a
    // breach of the model rules ends the run at once.
    QAbstractItemModelTester tester(face.destinations(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(face.destinations(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(face.destinations(), &QAbstractItemModel::dataChanged);
    const QStringList before = keys(*face.destinations());
    ASSERT_EQ(before.size(), 6);  // six hosts, one record each
    EXPECT_EQ(face.log()->count(), 0) << "the glass view has no log";

    // More traffic to the quietest host moves it to the top and changes only its row.
    LiveDelta delta = fx::trafficDelta(snapshot, 0);
    // The update carries the whole record, so it starts as a copy and only the bytes are raised.
    // One million more is enough to lift host0 above the other five.
    ConnectionRecord quietest = snapshot.connections[0];
    quietest.bytesIn += 1'000'000;
    delta.updated.push_back(quietest);
    h.link.pushDelta(delta);
    settle();
    EXPECT_EQ(keys(*face.destinations()).first(), "outbound|host0.example.com");
    // The number of change signals is left open, since one update may be announced in several
    // steps. A reset is ruled out, because views would lose their position.
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    // All six records are outbound, so this filter empties the list. An empty filter string brings
    // them back.
    face.setFilter("inbound");
    EXPECT_EQ(face.destinations()->count(), 0);
    EXPECT_EQ(face.destinationsEmptyText(), "No connections in the last five minutes.");
    face.setFilter("");
    EXPECT_EQ(face.destinations()->count(), 6);
}

TEST_F(Face, ReviewRowsAndTheirCount) {
    LiveDelta delta = fx::quietDelta(snapshot.counters);
    for (std::size_t i = 0; i < 3; ++i) {
        AppProfile p = snapshot.apps[i];
        p.needsReview = true;
        p.identityChanged = i == 2;
        delta.appsChanged.push_back(p);
    }
    // The face is created before the change is pushed, so the count must move from 0 while the
    // face is alive and not just be right at creation.
    OverviewFace face(&quick);
    EXPECT_EQ(face.reviewCount(), 0);
    h.link.pushDelta(delta);
    settle();
    EXPECT_EQ(face.reviewCount(), 4);
    ASSERT_EQ(face.reviews()->count(), 3);
    // The app with the changed identity comes last in the delta and must still be the first row.
    const QVariantMap first = face.reviews()->rows().first();
    EXPECT_EQ(first.value("key").toString().toStdString(), fx::appKey(2));
    EXPECT_TRUE(first.value("changed").toBool());
    EXPECT_EQ(first.value("detail").toString(), "Changed · different signature");
}

TEST_F(Face, SignalBoardHoldsTheLogAndFourteenDestinations) {
    h.link.pushDelta(fx::trafficDelta(snapshot, 0));
    FilterSnapshot busy = fx::snapshot({.apps = 5, .connections = 200});
    // The 200 connections arrive as updates on top of the six already there, so both lists have
    // more to show than they may hold: 60 log lines and 14 destinations.
    LiveDelta many = fx::quietDelta(busy.counters);
    many.updated = busy.connections;
    h.link.pushDelta(many);
    settle();

    // Here the face is created after the changes have settled, so it has to fill its lists from
    // the existing state, without a further signal.
    OverviewFace face(&quick);
    face.setSignalStyle(true);
    EXPECT_EQ(face.log()->count(), 60);
    EXPECT_EQ(face.destinations()->count(), 14);
    EXPECT_EQ(face.reviews()->count(), 0);
    EXPECT_EQ(face.stateWord(), "Guarded.");
    EXPECT_EQ(face.statusRows().size(), 11);
    EXPECT_TRUE(face.rateText().contains(" ↓  ")) << face.rateText().toStdString();
}

TEST_F(Face, InvokablesReachTheModel) {
    OverviewFace face(&quick);
    face.openDestination("host3.example.com");
    EXPECT_EQ(h.state().searchText, "host3.example.com");
    EXPECT_EQ(h.state().section, AppSection::connections);
    face.openSection("history");
    EXPECT_EQ(h.state().section, AppSection::history);
    // Ids cross the Qt border as strings, so the text has to be parsed back into the same id for
    // the selection to match.
    face.openLogRecord(QString::fromStdString(fx::uuidFor(2, 1).string()));
    EXPECT_EQ(h.state().selectedConnection, fx::uuidFor(2, 1));
    face.reviewApp(QString::fromStdString(fx::appKey(1)));
    EXPECT_EQ(h.state().selectedApp, fx::appKey(1));
    EXPECT_EQ(h.state().section, AppSection::apps);
    face.blockApp(QString::fromStdString(fx::appKey(1)));
    // As with the plain action functions, the command reaches the link only once the harness has
    // run.
    h.run();
    ASSERT_FALSE(h.link.commands.empty());
    EXPECT_TRUE(std::holds_alternative<FilterCommand::SetAppPermission>(
        h.link.commands.back().command.value));
}

}  // namespace
}  // namespace velmora
