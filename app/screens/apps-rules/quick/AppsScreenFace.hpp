#pragma once
// The apps screen's face for QML: the search and the filter (the screen's own state, which
// dies with it), the listed apps as a list updated by rows, the line under an empty list and
// the key of the app the detail pane shows. It follows the app model's apps, policy and
// selection, and its once-a-second tick for the "Last seen" times.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/screens/common/quick/KeyedRowsModel.hpp"
#include "app/core/quick/QuickAppModel.hpp"
#include "app/screens/apps-rules/AppsList.hpp"

namespace velmora {

class AppsScreenFace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The AppModel singleton.
    Q_PROPERTY(QObject* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY stateChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY stateChanged)
    Q_PROPERTY(QVariantList filterOptions READ filterOptions CONSTANT)
    Q_PROPERTY(velmora::KeyedRowsModel* apps READ apps CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY listChanged)
    Q_PROPERTY(QString detailKey READ detailKey NOTIFY listChanged)

  public:
    explicit AppsScreenFace(QObject* parent = nullptr);

    QObject* appModel() const { return source_; }
    void setAppModel(QObject* model);
    QString query() const { return query_; }
    void setQuery(const QString& query);
    QString filter() const { return QString::fromUtf8(toString(filter_).data()); }
    void setFilter(const QString& filter);
    QVariantList filterOptions() const;
    KeyedRowsModel* apps() { return &apps_; }
    QString emptyText() const { return emptyText_; }
    QString detailKey() const { return detailKey_; }

    // A click on a row: selects the app (a click on the selected row changes nothing).
    Q_INVOKABLE void select(const QString& appKey);

  signals:
    void appModelChanged();
    void stateChanged();
    void listChanged();

  private:
    void refresh();

    QPointer<QuickAppModel> source_;
    QString query_;
    AppFilter filter_ = AppFilter::all;
    KeyedRowsModel apps_;
    QString emptyText_;
    QString detailKey_;
};

}  // namespace velmora
