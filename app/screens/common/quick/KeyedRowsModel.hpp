#pragma once
// The list model every screen's lists sit on: rows are maps, each identified by one of its
// entries (its key). setRows() brings the model to a new list by row removals, moves, inserts
// and dataChanged for rows whose values differ, never a reset, so views keep their place and
// only changed rows are drawn again. A key that repeats in one list is told apart by its
// position among its repeats, so no row is lost or shown stale.
//
// Delegates read the row's entries by the role names given, the key as `key` and the whole
// map as `row`.

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    enum Role { KeyRole = Qt::UserRole, RowRole };

    // `roles` are the entries delegates read by name; `keyRole` the entry that identifies a row.
    explicit KeyedRowsModel(QStringList roles = {}, QString keyRole = QStringLiteral("key"),
                            QObject* parent = nullptr);

    void setRows(const QList<QVariantMap>& rows);
    const QList<QVariantMap>& rows() const { return rows_; }
    int count() const { return static_cast<int>(rows_.size()); }
    Q_INVOKABLE QVariantMap get(int row) const;
    // The position of the first row with this key, or -1.
    int indexOf(const QString& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    QString keyOf(const QVariantMap& row) const;
    void changeRow(int at, const QVariantMap& row);

    QStringList roles_;  // the named roles, from RowRole + 1
    QString keyRole_;
    QList<QVariantMap> rows_;
    QStringList keys_;  // each row's key, a repeat suffixed with its place among the repeats
};

}  // namespace velmora
