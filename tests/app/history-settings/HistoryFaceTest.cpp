// The history screen's Qt face offscreen: its lists follow each load row by row (never a
// reset), the selected app is highlighted through dataChanged, and the export writes the file
// atomically or leaves the old one in place.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/screens/history-settings/quick/HistoryScreenModel.hpp"
#include "support/ModelHarness.hpp"

namespace velmora {
namespace {

namespace fx = testing::fixtures;

// The id modulo 3 picks the app, which matches the three totals that answer() sends: id 23 belongs
// to app2.
HistoryEvent event(std::int64_t id) {
    HistoryEvent e;
    e.id = id;
    e.time = fx::kNow - static_cast<double>(id);
    e.appKey = "app" + std::to_string(id % 3);
    e.appName = "App " + std::to_string(id % 3);
    e.remoteHost = "host" + std::to_string(id) + ".cdn.example.com";
    e.reason = "Your rule: Allow.";
    return e;
}

// Answers the waiting queries: the newest `count` events below `top`, and three totals.
void answer(testing::ModelHarness& h, std::int64_t top, std::int64_t count) {
    // A load leaves an events query and a totals query waiting, so each reply is shaped by the
    // kind at the front of the queue.
    while (!h.link.queries.empty()) {
        HistoryResult r;
        if (h.link.queries.front().query.kind == HistoryQuery::Kind::events) {
            // Ids run downward from top: 20 and 10 give 20 to 11.
            for (std::int64_t id = top; id > top - count; --id) r.events.push_back(event(id));
        } else {
            for (int i = 0; i < 3; ++i) {
                AppTotal t;
                t.appKey = "app" + std::to_string(i);
                t.appName = "App " + std::to_string(i);
                t.connections = 10 - i;
                r.appTotals.push_back(t);
            }
        }
        h.link.replyQuery(std::move(r));
    }
}

// Member order matters: quick refers to the harness's model, so the harness is built first and
// destroyed last.
struct HistoryFaceTest : ::testing::Test {
    HistoryFaceTest() {
        // The connection has to be up before componentComplete() starts the first load, because a
        // load without one ends at once with empty lists and leaves no query to answer.
        harness.connectWith(fx::snapshot());
        face.setAppModel(&quick);
        face.componentComplete();
    }
    testing::ModelHarness harness;
    QuickAppModel quick{*harness.model};
    HistoryScreenModel face;
};

TEST_F(HistoryFaceTest, ListsFollowLoadsRowByRow) {
    // The testers listen to the models for the whole test and check that their signals agree with
    // their rows.
    QAbstractItemModelTester eventsTester(face.events());
    QAbstractItemModelTester totalsTester(face.totals());
    QSignalSpy inserted(face.events(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(face.events(), &QAbstractItemModel::modelReset);
    EXPECT_EQ(face.timelineCount(), "Loading\u2026");
    answer(harness, 20, 10);
    EXPECT_EQ(face.events()->rowCount(), 10);
    EXPECT_EQ(face.totals()->rowCount(), 3);
    EXPECT_EQ(face.timelineCount(), "10 events");
    EXPECT_FALSE(face.loading());

    // Newer rows arrive on top: only they are inserted, at the top; the oldest leave the end.
    inserted.clear();
    QSignalSpy removed(face.events(), &QAbstractItemModel::rowsRemoved);
    // The text only serves to change the load key; answer() does not filter by it.
    face.setSearch("cdn");
    // The rows go from ids 20 to 11 to ids 23 to 14. Seven are shared, so 23, 22 and 21 go in at
    // rows 0 to 2, and 13, 12 and 11 leave in one removal.
    answer(harness, 23, 10);
    ASSERT_EQ(inserted.count(), 1);
    // The arguments of rowsInserted are the parent, the first row and the last row.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    ASSERT_EQ(removed.count(), 1);
    // This spy has been listening since before the first load, so it covers both.
    EXPECT_EQ(reset.count(), 0);
    const QModelIndex first = face.events()->index(0);
    // roleNames() maps numbers to names; the reverse lookup keeps the test free of role numbers.
    const int title = face.events()->roleNames().key("title");
    EXPECT_EQ(face.events()->data(first, title).toString(),
              QString::fromUtf8("App 2 \u2192 host23.cdn.example.com"));
}

TEST_F(HistoryFaceTest, TheSelectedAppIsHighlighted) {
    answer(harness, 20, 5);
    QSignalSpy changed(face.totals(), &QAbstractItemModel::dataChanged);
    QSignalSpy filters(&face, &HistoryScreenModel::filtersChanged);
    face.tapApp("app1");
    EXPECT_EQ(face.appKey(), "app1");
    EXPECT_EQ(filters.count(), 1);
    // No query is answered after the tap, so the signal comes from the selection itself and not
    // from new totals.
    EXPECT_GE(changed.count(), 1);
    const int selected = face.totals()->roleNames().key("selected");
    EXPECT_TRUE(face.totals()->data(face.totals()->index(1), selected).toBool());
    EXPECT_FALSE(face.totals()->data(face.totals()->index(0), selected).toBool());
    EXPECT_EQ(face.taskKey(), "connections|day|false|false|-||app1");
    // The face takes an empty string to mean no selected app.
    face.setAppKey("");
    EXPECT_FALSE(face.totals()->data(face.totals()->index(1), selected).toBool());
}

TEST_F(HistoryFaceTest, ExportWritesTheFileOrLeavesTheOldOne) {
    answer(harness, 20, 5);
    QTemporaryDir dir;
    const QString path = dir.filePath("history.csv");
    face.exportTo(QUrl::fromLocalFile(path));
    // The file is written from the query's reply, so it can't be read before this.
    answer(harness, 20, 5);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.startsWith("time,app,direction,"));
    // One header line and five events.
    EXPECT_EQ(text.count('\n'), 6);
    // The host of id 20, host20.cdn.example.com, is cut to its last two labels.
    EXPECT_TRUE(text.contains("*.example.com")) << "hidden by default";
    ASSERT_TRUE(harness.state().toast.has_value());
    EXPECT_EQ(harness.state().toast->message, "Exported 5 events, with addresses hidden.");

    // A folder that is gone: the danger toast, nothing written.
    face.exportTo(QUrl::fromLocalFile(dir.filePath("gone/history.csv")));
    answer(harness, 20, 5);
    // The success toast from the first export was still set, so this also shows that the failure
    // replaced it. The end of the message depends on the system and is left unchecked.
    EXPECT_EQ(harness.state().toast->tone, Tone::danger);
    EXPECT_TRUE(QString::fromStdString(harness.state().toast->message)
                    .startsWith("Couldn't save the file: "));
    EXPECT_FALSE(QFile::exists(dir.filePath("gone/history.csv")));
}

}  // namespace
}  // namespace velmora
