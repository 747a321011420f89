/*
 * Turns the difference between two row lists into the remove, move, insert and change notices a Qt
 * view needs. `rows_` and `keys_` run in parallel, so a removal, move or insertion in one must be
 * made in the other between the same begin and end calls. Roles are numbered from Qt::UserRole in
 * the order given to the constructor.
 */
#include "KeyedRowsModel.hpp"

#include <QHash>
#include <QSet>

namespace velmora::protection {

KeyedRowsModel::KeyedRowsModel(QStringList roles, QString keyRole, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)), keyRole_(std::move(keyRole)) {}

// Going from A, B, C, D to D, B, E: C and then A are removed, which leaves B, D; D moves up to 0,
// B matches at 1, and E is inserted at 2.
void KeyedRowsModel::setRows(const QList<QVariantMap>& rows) {
    QStringList keys;
    QHash<QString, int> seen;
    for (const QVariantMap& row : rows) {
        const QString key = row.value(keyRole_).toString();
        const int repeat = seen[key]++;
        keys << (repeat == 0 ? key : key + QLatin1Char('#') + QString::number(repeat));
    }
    const QSet<QString> wanted(keys.begin(), keys.end());
    const int before = count();

    // Rows that are gone, from the end so that the positions ahead stay valid.
    for (int i = count() - 1; i >= 0; --i) {
        if (wanted.contains(keys_[i])) continue;
        int first = i;
        while (first > 0 && !wanted.contains(keys_[first - 1])) --first;
        beginRemoveRows({}, first, i);
        rows_.remove(first, i - first + 1);
        keys_.remove(first, i - first + 1);
        endRemoveRows();
        // The loop's own step then goes to `first - 1`, which is either a wanted row or the end of
        // the loop.
        i = first;
    }
    // Every position in turn: the same row (changed or not), one moved up, or a new one.
    for (int i = 0; i < keys.size(); ++i) {
        if (i < count() && keys_[i] == keys[i]) {
            if (rows_[i] != rows[i]) {
                rows_[i] = rows[i];
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        // Positions before i are settled, so the search starts at i; -1 means the row is new.
        const int from = keys_.indexOf(keys[i], i);
        if (from > i) {
            beginMoveRows({}, from, from, {}, i);
            rows_.move(from, i);
            keys_.move(from, i);
            endMoveRows();
            if (rows_[i] != rows[i]) {
                rows_[i] = rows[i];
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        beginInsertRows({}, i, i);
        rows_.insert(i, rows[i]);
        keys_.insert(i, keys[i]);
        endInsertRows();
    }
    if (count() != before) emit countChanged();
}

QVariantMap KeyedRowsModel::get(int row) const {
    return row >= 0 && row < count() ? rows_[row] : QVariantMap{};
}

int KeyedRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant KeyedRowsModel::data(const QModelIndex& index, int role) const {
    const int field = role - Qt::UserRole;
    if (!index.isValid() || index.row() >= count() || field < 0 || field >= roles_.size()) {
        return {};
    }
    return rows_[index.row()].value(roles_[field]);
}

QHash<int, QByteArray> KeyedRowsModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < roles_.size(); ++i) names[Qt::UserRole + i] = roles_[i].toUtf8();
    return names;
}

}  // namespace velmora::protection
