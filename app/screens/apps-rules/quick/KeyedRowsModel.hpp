#pragma once
// A list model of rows, each a map of role values under a stable key, brought up to date by
// rows: keys that went away are removed, new ones inserted, moved ones moved, and a row whose
// values changed reports dataChanged; the list is never reset wholesale. The apps list, the
// destination list and the rules card share it.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <utility>
#include <vector>

namespace velmora {

class KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    struct Row {
        QString key;
        QVariantMap values;  // by role name
    };

    // `roles` are the names QML reads; "key" is always there as well.
    explicit KeyedRowsModel(QList<QByteArray> roles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }

    // Brings the list to `next` (keys unique) by removals, moves, inserts and changes.
    void setRows(std::vector<Row> next);
    const std::vector<Row>& rows() const { return rows_; }
    // The row's index, or -1.
    int indexOf(const QString& key) const;

  signals:
    void countChanged();

  private:
    QList<QByteArray> roles_;
    std::vector<Row> rows_;
};

}  // namespace velmora
