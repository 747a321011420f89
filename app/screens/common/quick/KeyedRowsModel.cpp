#include "KeyedRowsModel.hpp"

#include <QHash>
#include <QSet>

namespace velmora {

KeyedRowsModel::KeyedRowsModel(QStringList roles, QString keyRole, QObject* parent)
    : QAbstractListModel(parent), keyRole_(std::move(keyRole)) {
    // `key` and `row` are always there; a named role of the same name would shadow them.
    for (const QString& role : roles) {
        if (role != QLatin1String("key") && role != QLatin1String("row")) roles_ << role;
    }
}

QString KeyedRowsModel::keyOf(const QVariantMap& row) const {
    return row.value(keyRole_).toString();
}

void KeyedRowsModel::changeRow(int at, const QVariantMap& row) {
    if (rows_[at] == row) return;
    rows_[at] = row;
    emit dataChanged(index(at), index(at));
}

void KeyedRowsModel::setRows(const QList<QVariantMap>& rows) {
    QStringList keys;
    keys.reserve(rows.size());
    QHash<QString, int> seen;
    for (const QVariantMap& row : rows) {
        const QString key = keyOf(row);
        const int repeat = seen[key]++;
        keys << (repeat == 0 ? key : key + QLatin1Char('#') + QString::number(repeat));
    }
    const QSet<QString> wanted(keys.begin(), keys.end());
    const int before = count();

    // Rows that are gone, in runs from the end so that the positions ahead stay valid.
    for (int i = count() - 1; i >= 0; --i) {
        if (wanted.contains(keys_[i])) continue;
        int first = i;
        while (first > 0 && !wanted.contains(keys_[first - 1])) --first;
        beginRemoveRows({}, first, i);
        rows_.remove(first, i - first + 1);
        keys_.remove(first, i - first + 1);
        endRemoveRows();
        i = first;
    }
    // The rows that stay; any other key is new, and new rows next to each other arrive as one
    // insert, so a load that puts newer rows on top tells views of them in one step.
    const QSet<QString> kept(keys_.begin(), keys_.end());
    // Every position in turn: the same row (changed or not), one moved up, or a run of new ones.
    for (int i = 0; i < keys.size(); ++i) {
        if (i < count() && keys_[i] == keys[i]) {
            changeRow(i, rows[i]);
            continue;
        }
        const int from = keys_.indexOf(keys[i], i);
        if (from > i) {
            beginMoveRows({}, from, from, {}, i);
            rows_.move(from, i);
            keys_.move(from, i);
            endMoveRows();
            changeRow(i, rows[i]);
            continue;
        }
        int last = i;
        while (last + 1 < keys.size() && !kept.contains(keys[last + 1])) ++last;
        beginInsertRows({}, i, last);
        for (int k = i; k <= last; ++k) {
            rows_.insert(k, rows[k]);
            keys_.insert(k, keys[k]);
        }
        endInsertRows();
        i = last;
    }
    if (count() != before) emit countChanged();
}

QVariantMap KeyedRowsModel::get(int row) const {
    return row >= 0 && row < count() ? rows_[row] : QVariantMap{};
}

int KeyedRowsModel::indexOf(const QString& key) const {
    for (int i = 0; i < count(); ++i) {
        if (keyOf(rows_[i]) == key) return i;
    }
    return -1;
}

int KeyedRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant KeyedRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const QVariantMap& row = rows_[index.row()];
    if (role == KeyRole) return keyOf(row);
    if (role == RowRole) return row;
    const int field = role - RowRole - 1;
    if (field < 0 || field >= roles_.size()) return {};
    return row.value(roles_[field]);
}

QHash<int, QByteArray> KeyedRowsModel::roleNames() const {
    QHash<int, QByteArray> names{{KeyRole, "key"}, {RowRole, "row"}};
    for (int i = 0; i < roles_.size(); ++i) names[RowRole + 1 + i] = roles_[i].toUtf8();
    return names;
}

}  // namespace velmora
