#pragma once
// The live connections screen for QML: its filters and grouping, the count line and empty
// state, and the list itself as one model of group headers and connection rows. Every change
// of the app model's records, search or selection, and every change of the filters, is
// applied as row operations (removals, insertions, changed rows), never as a reset.
//
//   ConnectionsListModel { id: list; appModel: AppModel }
//   ListView { model: list }

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/screens/activity/ConnectionsListPlan.hpp"

namespace velmora {

class AppModel;
class QuickAppModel;

class ConnectionsListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(QString direction READ direction WRITE setDirection NOTIFY filtersChanged)
    Q_PROPERTY(QString verdict READ verdict WRITE setVerdict NOTIFY filtersChanged)
    Q_PROPERTY(bool grouped READ grouped WRITE setGrouped NOTIFY filtersChanged)
    Q_PROPERTY(int listedCount READ listedCount NOTIFY summaryChanged)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY summaryChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY summaryChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY summaryChanged)
    Q_PROPERTY(QVariant emptyActionLabel READ emptyActionLabel NOTIFY summaryChanged)
    // Fixed texts and options.
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString searchPrompt READ searchPrompt CONSTANT)
    Q_PROPERTY(QString searchHint READ searchHint CONSTANT)
    Q_PROPERTY(QString seenAsTooltip READ seenAsTooltip CONSTANT)
    Q_PROPERTY(QString groupLabel READ groupLabel CONSTANT)
    Q_PROPERTY(QVariantList columnHeads READ columnHeads CONSTANT)
    Q_PROPERTY(QVariantList directionOptions READ directionOptions CONSTANT)
    Q_PROPERTY(QVariantList verdictOptions READ verdictOptions CONSTANT)

  public:
    enum Role {
        kindRole = Qt::UserRole + 1,  // "header" or "row"
        recordIDRole,
        appKeyRole,
        appNameRole,
        appPathRole,
        bundlePathRole,
        directionRole,
        destinationRole,
        destinationDangerRole,
        seenAsRole,
        endpointLineRole,
        scopeRole,
        routeRole,
        dataTextRole,
        verdictRole,
        rowOpacityRole,
        accessibilityLabelRole,
        selectedRole,
        indentRole,
        destinationsTextRole,
        outboundCountRole,
        inboundCountRole,
        outboundLabelRole,
        inboundLabelRole,
        blockedTextRole,
        expandedRole,
        chevronRole,
        accessibilityHintRole,
    };

    explicit ConnectionsListModel(QObject* parent = nullptr);

    QObject* appModel() const;
    void setAppModel(QObject* model);
    // Without QML: the face of the model whose records are listed.
    void setModel(QuickAppModel* model);

    // "all", "outbound" or "inbound"; any other name shows both directions.
    QString direction() const;
    void setDirection(const QString& direction);
    QString verdict() const;
    void setVerdict(const QString& verdict);
    bool grouped() const { return settings_.grouped; }
    void setGrouped(bool grouped);
    int listedCount() const { return static_cast<int>(plan_.listedCount); }
    int groupCount() const { return static_cast<int>(plan_.groupCount); }
    QString countLine() const;
    QString emptyText() const;
    QVariant emptyActionLabel() const;
    QString title() const;
    QString subtitle() const;
    QString searchPrompt() const;
    QString searchHint() const;
    QString seenAsTooltip() const;
    QString groupLabel() const;
    QVariantList columnHeads() const;
    QVariantList directionOptions() const;
    QVariantList verdictOptions() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void toggleExpanded(const QString& appKey);
    Q_INVOKABLE void toggleSelection(const QString& recordID);
    // The row's context menu: a list of { action, title }; dividers have the action "divider".
    Q_INVOKABLE QVariantList contextMenu(const QString& recordID) const;
    // Runs a menu action; the copy actions put their text on the clipboard.
    Q_INVOKABLE void trigger(const QString& recordID, const QString& action);
    Q_INVOKABLE void clearSearch();

    // Brings the rows in line with the app model and the filters.
    void update();

  signals:
    void appModelChanged();
    void filtersChanged();
    void summaryChanged();

  private:
    const ConnectionRecord* record(const QString& recordID) const;
    const AppState* state() const;
    AppModel* core() const;

    QPointer<QuickAppModel> model_;
    ConnectionsListSettings settings_;
    AppKeyPool keys_;
    ConnectionsListPlan plan_;
};

}  // namespace velmora
