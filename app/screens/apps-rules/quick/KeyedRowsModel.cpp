/*
 * Holds an ordered list of keyed rows for Qt views and serves their values through numbered roles.
 * The constructor fixes the role names, roleNames() and data() both go by a name's position in
 * that list, and setRows() turns a complete new list into the single steps that views can follow.
 */
#include "KeyedRowsModel.hpp"

#include <QSet>

namespace velmora {

KeyedRowsModel::KeyedRowsModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {
    roles_.prepend("key");
}

int KeyedRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant KeyedRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    // A role's number is Qt::UserRole plus its position in roles_: with the roles name and path,
    // the key is at +0, name at +1 and path at +2.
    const int at = role - Qt::UserRole;
    if (at < 0 || at >= roles_.size()) return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    if (at == 0) return row.key;
    return row.values.value(QString::fromUtf8(roles_[at]));
}

QHash<int, QByteArray> KeyedRowsModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + i, roles_[i]);
    return names;
}

int KeyedRowsModel::indexOf(const QString& key) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].key == key) return static_cast<int>(i);
    }
    return -1;
}

// For example, A, B, C brought to C, A, D: B is removed, C moves from 1 to 0, A already fits and D
// is inserted at 2.
void KeyedRowsModel::setRows(std::vector<Row> next) {
    const int before = count();
    QSet<QString> kept;
    for (const Row& row : next) kept.insert(row.key);
    // Removals, from the end so that indexes stay valid.
    for (int i = count() - 1; i >= 0; --i) {
        if (kept.contains(rows_[static_cast<size_t>(i)].key)) continue;
        beginRemoveRows({}, i, i);
        rows_.erase(rows_.begin() + i);
        endRemoveRows();
    }
    // Then position by position: a row already further down moves up, a new one is inserted.
    for (int i = 0; i < static_cast<int>(next.size()); ++i) {
        Row& wanted = next[static_cast<size_t>(i)];
        if (i < count() && rows_[static_cast<size_t>(i)].key == wanted.key) {
            if (rows_[static_cast<size_t>(i)].values != wanted.values) {
                rows_[static_cast<size_t>(i)].values = std::move(wanted.values);
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        const int from = indexOf(wanted.key);
        // The rows before i already match `next` and keys are unique, so the wanted row is either
        // further down or absent, which indexOf() gives as -1.
        if (from > i) {
            beginMoveRows({}, from, from, {}, i);
            Row moved = std::move(rows_[static_cast<size_t>(from)]);
            rows_.erase(rows_.begin() + from);
            rows_.insert(rows_.begin() + i, std::move(moved));
            endMoveRows();
            // The move told views only about the position, so changed values need a signal of
            // their own.
            if (rows_[static_cast<size_t>(i)].values != wanted.values) {
                rows_[static_cast<size_t>(i)].values = std::move(wanted.values);
                emit dataChanged(index(i), index(i));
            }
        } else {
            beginInsertRows({}, i, i);
            rows_.insert(rows_.begin() + i, std::move(wanted));
            endInsertRows();
        }
    }
    if (count() != before) emit countChanged();
}

}  // namespace velmora
