#pragma once
// The app detail's face for QML: one app's header, notice, permissions, totals tiles,
// destinations (a list updated by rows), rules card and facts, with their actions. The window,
// the totals, the destinations and the loading flag are the detail's own state: a new app key
// starts them over at "24 hours" and loads; a change of window loads again, and replies of an
// older load are dropped. Everything else follows the app model at every change.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/screens/common/quick/KeyedRowsModel.hpp"
#include "app/core/quick/QuickAppModel.hpp"
#include "app/screens/apps-rules/AppHistoryLoad.hpp"

namespace velmora {

class AppDetailFace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The AppModel singleton.
    Q_PROPERTY(QObject* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(QString appKey READ appKey WRITE setAppKey NOTIFY appKeyChanged)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QVariantMap header READ header NOTIFY changed)
    Q_PROPERTY(QVariant notice READ notice NOTIFY changed)
    Q_PROPERTY(bool showPermissions READ showPermissions NOTIFY changed)
    Q_PROPERTY(QVariantList permissionOptions READ permissionOptions CONSTANT)
    Q_PROPERTY(QVariantList permissionRows READ permissionRows NOTIFY changed)
    Q_PROPERTY(QString footnote READ footnote NOTIFY changed)
    Q_PROPERTY(QString window READ window NOTIFY historyChanged)
    Q_PROPERTY(QVariantList windowOptions READ windowOptions CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY historyChanged)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY historyChanged)
    Q_PROPERTY(velmora::KeyedRowsModel* destinations READ destinations CONSTANT)
    Q_PROPERTY(QString destinationsEmptyText READ destinationsEmptyText NOTIFY historyChanged)
    Q_PROPERTY(velmora::KeyedRowsModel* rules READ rules CONSTANT)
    Q_PROPERTY(QString rulesCount READ rulesCount NOTIFY changed)
    Q_PROPERTY(QString rulesEmptyText READ rulesEmptyText NOTIFY changed)
    Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)

  public:
    explicit AppDetailFace(QObject* parent = nullptr);
    ~AppDetailFace() override;

    QObject* appModel() const { return source_; }
    void setAppModel(QObject* model);
    QString appKey() const { return appKey_; }
    void setAppKey(const QString& appKey);

    bool present() const { return shown_.present; }
    QVariantMap header() const { return shown_.header; }
    QVariant notice() const { return shown_.notice; }
    bool showPermissions() const { return shown_.showPermissions; }
    QVariantList permissionOptions() const;
    QVariantList permissionRows() const { return shown_.permissionRows; }
    QString footnote() const { return shown_.footnote; }
    QString window() const;
    QVariantList windowOptions() const;
    bool loading() const { return load_ && load_->loading(); }
    QVariantList tiles() const;
    KeyedRowsModel* destinations() { return &destinations_; }
    QString destinationsEmptyText() const;
    KeyedRowsModel* rules() { return &rules_; }
    QString rulesCount() const { return shown_.rulesCount; }
    QString rulesEmptyText() const { return shown_.rulesEmptyText; }
    QVariantList facts() const { return shown_.facts; }

    // The window control: "day", "week" or "month".
    Q_INVOKABLE void chooseWindow(const QString& window);
    // "" for the default, else "allow", "ask" or "block".
    Q_INVOKABLE void setPermission(const QString& direction, const QString& action);
    // "Trust this version" or "Mark reviewed", whichever the notice offers.
    Q_INVOKABLE void runNoticeAction();
    // A quick-rule menu choice for the destination row with this key.
    Q_INVOKABLE void quickRule(const QString& destinationKey, const QString& action);
    Q_INVOKABLE void deleteRule(const QString& ruleID);
    Q_INVOKABLE void addRule();

  signals:
    void appModelChanged();
    void appKeyChanged();
    void changed();
    void historyChanged();

  private:
    const AppProfile* profile() const;
    AppModel* model() const { return source_ ? &source_->core() : nullptr; }
    void startOver();
    void load();
    void landed(AppHistoryFigures figures);
    void follow();
    // What the properties under `changed` show, kept so that a change is announced only when
    // something differs (the model changes every second).
    struct Shown {
        bool present = false;
        QVariantMap header;
        QVariant notice;
        bool showPermissions = false;
        QVariantList permissionRows;
        QString footnote;
        QString rulesCount;
        QString rulesEmptyText;
        QVariantList facts;
        bool operator==(const Shown&) const = default;
    };
    Shown computeShown() const;

    QPointer<QuickAppModel> source_;
    QString appKey_;
    QString startedFor_;  // the key the detail's own state belongs to
    HistoryWindow window_ = HistoryWindow::day;
    std::optional<AppTotal> totals_;
    std::vector<DestinationTotal> destinationTotals_;
    std::vector<QString> destinationKeys_;  // the rows' keys, one per destination total
    std::unique_ptr<AppHistoryLoad> load_;
    KeyedRowsModel destinations_;
    KeyedRowsModel rules_;
    Shown shown_;
};

}  // namespace velmora
