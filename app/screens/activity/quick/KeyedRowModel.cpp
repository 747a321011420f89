/*
 * Reconciles the held rows with a complete replacement list, so rows whose key survives stay in
 * the model instead of being reset. setRows first drops the rows whose key is gone, then walks the
 * new list from the top; after step i, positions 0 to i match it. Each structural change to rows_
 * sits between its begin and end call, as QAbstractItemModel requires.
 */
#include "KeyedRowModel.hpp"

#include <QSet>

namespace velmora {
namespace {

// A row without the entry yields an empty key, so several such rows count as one repeated key.
QString keyOf(const QVariantMap& row) { return row.value(QStringLiteral("key")).toString(); }

}  // namespace

KeyedRowModel::KeyedRowModel(QObject* parent) : QAbstractListModel(parent) {}

int KeyedRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant KeyedRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const QVariantMap& row = rows_[index.row()];
    switch (role) {
        case KeyRole: return keyOf(row);
        case RowRole: return row;
        default: return {};
    }
}

QHash<int, QByteArray> KeyedRowModel::roleNames() const {
    return {{KeyRole, "key"}, {RowRole, "row"}};
}

void KeyedRowModel::setRows(const QVector<QVariantMap>& next) {
    const int before = count();
    QSet<QString> kept;
    for (const QVariantMap& row : next) kept.insert(keyOf(row));
    // Runs backwards so that a removal does not shift the rows still to be visited.
    for (int i = count() - 1; i >= 0; --i) {
        if (kept.contains(keyOf(rows_[i]))) continue;
        beginRemoveRows({}, i, i);
        rows_.removeAt(i);
        endRemoveRows();
    }
    for (int i = 0; i < next.size(); ++i) {
        const QString key = keyOf(next[i]);
        if (i < rows_.size() && keyOf(rows_[i]) == key) {
            if (rows_[i] != next[i]) {
                rows_[i] = next[i];
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        // Rows before i are already placed, so the search starts after i. With A, B, C held and C,
        // A, B wanted, C moves from 2 to 0, and A and B then match where they stand.
        int from = -1;
        for (int j = i + 1; j < rows_.size(); ++j) {
            if (keyOf(rows_[j]) == key) {
                from = j;
                break;
            }
        }
        if (from < 0) {
            beginInsertRows({}, i, i);
            rows_.insert(i, next[i]);
            endInsertRows();
            continue;
        }
        // The row always moves up, since from is greater than i, so i is both the destination Qt
        // expects and the final index for the vector's move.
        beginMoveRows({}, from, from, {}, i);
        rows_.move(from, i);
        endMoveRows();
        if (rows_[i] != next[i]) {
            rows_[i] = next[i];
            emit dataChanged(index(i), index(i));
        }
    }
    // Only a list with a repeated key leaves rows behind; drop them rather than show stale ones.
    if (rows_.size() > next.size()) {
        beginRemoveRows({}, static_cast<int>(next.size()), count() - 1);
        rows_.resize(next.size());
        endRemoveRows();
    }
    if (count() != before) emit countChanged();
}

}  // namespace velmora
