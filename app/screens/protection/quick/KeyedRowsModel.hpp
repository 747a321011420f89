#pragma once
// A list model of rows given as maps, each identified by one of its fields. setRows() brings
// the model to a new list with row removals, moves, insertions and changes, never a reset, so
// views keep their place and only changed rows are drawn again. A key that repeats in one list
// is told apart by its position among its repeats.

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace velmora::protection {

class KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    // `roles` are the fields views read, by name; `keyRole` the one that identifies a row.
    KeyedRowsModel(QStringList roles, QString keyRole, QObject* parent = nullptr);

    void setRows(const QList<QVariantMap>& rows);
    int count() const { return static_cast<int>(rows_.size()); }
    Q_INVOKABLE QVariantMap get(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    QStringList roles_;
    QString keyRole_;
    QList<QVariantMap> rows_;
    QStringList keys_;
};

}  // namespace velmora::protection
