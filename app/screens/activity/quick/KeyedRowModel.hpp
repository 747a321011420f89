#pragma once
// A list model of rows that carry their own identity (the "key" entry of each row's map),
// updated by rows: a new list removes the rows that left, moves and inserts the others into
// place and reports a change only for rows whose values differ. QML delegates read the whole
// row as `row` and its key as `key`.

#include <QAbstractListModel>
#include <QVariantMap>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class KeyedRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    enum Role { KeyRole = Qt::UserRole + 1, RowRole };

    explicit KeyedRowModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(rows_.size()); }
    const QVector<QVariantMap>& rows() const { return rows_; }
    // Every row must have a "key" entry, unique in the list.
    void setRows(const QVector<QVariantMap>& rows);

  signals:
    void countChanged();

  private:
    QVector<QVariantMap> rows_;
};

}  // namespace velmora
