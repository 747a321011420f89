// The keyed row model: from any list to any other by removals, moves, inserts and changes,
// never a reset, checked by Qt's model tester at every step.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/screens/common/quick/KeyedRowsModel.hpp"

namespace velmora {
namespace {

// "a" is the row with key a and value 0; "a=3" the same row with value 3.
QList<QVariantMap> rowsOf(const QStringList& specs) {
    QList<QVariantMap> out;
    for (const QString& spec : specs) {
        const QStringList parts = spec.split('=');
        out.push_back({{"id", parts[0]}, {"value", parts.size() > 1 ? parts[1].toInt() : 0}});
    }
    return out;
}

QStringList shown(const KeyedRowsModel& model) {
    const int value = model.roleNames().key("value");
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex at = model.index(i);
        const QString key = model.data(at, KeyedRowsModel::KeyRole).toString();
        const int v = model.data(at, value).toInt();
        out << (v == 0 ? key : key + "=" + QString::number(v));
    }
    return out;
}

struct Step {
    QStringList from, to;
    int inserts, removals, moves, changes;
};

TEST(KeyedRowsModel, ReachesEachListByRowsWithoutAReset) {
    const std::vector<Step> steps{
        {{}, {"a", "b", "c"}, 1, 0, 0, 0},  // one run inserted at once
        {{"a", "b", "c"}, {}, 0, 1, 0, 0},  // one run removed at once
        {{"a", "b", "c", "d"}, {"a", "d"}, 0, 1, 0, 0},
        {{"a", "b", "c"}, {"c", "b", "a"}, 0, 0, 2, 0},
        {{"a", "b", "c"}, {"c", "a", "x"}, 1, 1, 1, 0},
        {{"a", "b", "c"}, {"a", "b=2", "c"}, 0, 0, 0, 1},
        {{"a", "b", "c"}, {"c=5", "a", "b"}, 0, 0, 1, 1},  // moved and changed
        {{"x", "a", "b"}, {"n", "m", "x", "a"}, 1, 1, 0, 0},
        {{"a", "b"}, {"n", "a", "m", "o", "b", "p"}, 3, 0, 0, 0},  // each run apart
        // A repeated key is told apart by its place among the repeats: nothing lost or stale.
        {{}, {"a", "a=2", "b"}, 1, 0, 0, 0},
        {{"a", "a=2", "b"}, {"a", "b", "a=2"}, 0, 0, 1, 0},
        {{"a", "a", "a"}, {"a"}, 0, 1, 0, 0},
        {{"a"}, {"a=1", "a=2"}, 1, 0, 0, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.from.join(',').toStdString() + " -> " + step.to.join(',').toStdString());
        KeyedRowsModel model({"value"}, "id");
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(rowsOf(step.from));
        ASSERT_EQ(shown(model), step.from);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy counts(&model, &KeyedRowsModel::countChanged);

        model.setRows(rowsOf(step.to));
        EXPECT_EQ(shown(model), step.to);
        EXPECT_EQ(model.count(), step.to.size());
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(inserts.count(), step.inserts);
        EXPECT_EQ(removals.count(), step.removals);
        EXPECT_EQ(moves.count(), step.moves);
        EXPECT_EQ(changes.count(), step.changes);
        EXPECT_EQ(counts.count(), step.from.size() == step.to.size() ? 0 : 1);
    }
}

TEST(KeyedRowsModel, DelegatesReadNamedRolesTheKeyAndTheWholeRow) {
    KeyedRowsModel model({"name", "key", "row"});  // the built-in names are not repeated
    model.setRows({{{"key", "k1"}, {"name", "First"}}, {{"key", "k2"}, {"name", "Second"}}});
    const QHash<int, QByteArray> names = model.roleNames();
    EXPECT_EQ(names.size(), 3);
    EXPECT_EQ(names.value(KeyedRowsModel::KeyRole), "key");
    EXPECT_EQ(names.value(KeyedRowsModel::RowRole), "row");
    const QModelIndex second = model.index(1);
    EXPECT_EQ(model.data(second, names.key("name")).toString(), "Second");
    EXPECT_EQ(model.data(second, KeyedRowsModel::KeyRole).toString(), "k2");
    EXPECT_EQ(model.data(second, KeyedRowsModel::RowRole).toMap().value("name"), "Second");
    EXPECT_EQ(model.get(0).value("name"), "First");
    EXPECT_TRUE(model.get(2).isEmpty());
    EXPECT_TRUE(model.get(-1).isEmpty());
    EXPECT_EQ(model.indexOf("k2"), 1);
    EXPECT_EQ(model.indexOf("nope"), -1);
}

}  // namespace
}  // namespace velmora
