#pragma once
// The overview's face for QML (element OverviewFace of Velmora.Screens): the texts of the state
// card, the tiles and the signal board, the live destinations, the review list and the decision
// log as row-updated list models, and the overview's navigation and actions. Each style's view
// makes its own face, so the glass view's direction filter starts as all directions whenever
// that view is made. Everything comes from the presenters beside the quick folder.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/screens/common/quick/KeyedRowsModel.hpp"

namespace velmora {

class QuickAppModel;

class OverviewFace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Which board the face feeds: the glass cards (8 filtered destinations and the review list)
    // or the signal board (14 destinations of both directions and the decision log).
    Q_PROPERTY(bool signalStyle READ signalStyle WRITE setSignalStyle NOTIFY changed)
    // The glass destinations card's direction: "" for all, "outbound" or "inbound".
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)

    Q_PROPERTY(QString firewallState READ firewallState NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    // Glass: the state card and the tiles.
    Q_PROPERTY(QString stateTitle READ stateTitle NOTIFY changed)
    Q_PROPERTY(QString orbLabel READ orbLabel NOTIFY changed)
    Q_PROPERTY(bool canTurnOn READ canTurnOn NOTIFY changed)
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)   // [{label, tone}]
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)   // [{label, value, unit, detail, target}]
    Q_PROPERTY(QString destinationsEmptyText READ destinationsEmptyText NOTIFY changed)
    Q_PROPERTY(int reviewCount READ reviewCount NOTIFY changed)
    // Signal: the state word and the board's status rows and rates.
    Q_PROPERTY(QString stateWord READ stateWord NOTIFY changed)
    Q_PROPERTY(QVariantList statusRows READ statusRows NOTIFY changed)  // [{label, value, tone}]
    Q_PROPERTY(QString rateText READ rateText NOTIFY changed)
    // Rows: destinations {key, destination, direction, detail, traffic, trafficBlocked,
    // data, dataBlocked, accessibleName, icons: [{path, bundlePath}]}; reviews {key, name, path,
    // bundlePath, detail, changed}; log {key, time, mark, markTone, description, blocked}.
    Q_PROPERTY(velmora::KeyedRowsModel* destinations READ destinations CONSTANT)
    Q_PROPERTY(velmora::KeyedRowsModel* reviews READ reviews CONSTANT)
    Q_PROPERTY(velmora::KeyedRowsModel* log READ log CONSTANT)

  public:
    // Over the app's shared model (the one the QML singleton AppModel is).
    explicit OverviewFace(QObject* parent = nullptr);
    explicit OverviewFace(QuickAppModel* model, QObject* parent = nullptr);

    bool signalStyle() const { return signalStyle_; }
    void setSignalStyle(bool signalStyle);
    QString filter() const { return filter_; }
    void setFilter(const QString& filter);

    QString firewallState() const { return firewallState_; }
    QString headline() const { return headline_; }
    QString stateTitle() const { return stateTitle_; }
    QString orbLabel() const { return orbLabel_; }
    bool canTurnOn() const { return canTurnOn_; }
    QString detailLine() const { return detailLine_; }
    QVariantList chips() const { return chips_; }
    QVariantList tiles() const { return tiles_; }
    QString destinationsEmptyText() const { return destinationsEmptyText_; }
    int reviewCount() const { return reviewCount_; }
    QString stateWord() const { return stateWord_; }
    QVariantList statusRows() const { return statusRows_; }
    QString rateText() const { return rateText_; }
    KeyedRowsModel* destinations() { return &destinations_; }
    KeyedRowsModel* reviews() { return &reviews_; }
    KeyedRowsModel* log() { return &log_; }

    // Recomputes everything from the model at once (changes are otherwise gathered and
    // applied once the event loop runs).
    Q_INVOKABLE void refresh();

    Q_INVOKABLE void submitSearch();
    Q_INVOKABLE void openSection(const QString& section);
    Q_INVOKABLE void openDestination(const QString& destination);
    Q_INVOKABLE void reviewApp(const QString& appKey);
    Q_INVOKABLE void blockApp(const QString& appKey);
    Q_INVOKABLE void allowApp(const QString& appKey);
    Q_INVOKABLE void openLogRecord(const QString& id);
    Q_INVOKABLE void turnOnFirewall();

  signals:
    void changed();

  private:
    void scheduleRefresh();
    void refreshTexts();
    void refreshLists();
    // Every value the properties show, to tell whether a refresh changed any.
    QVariantList texts() const;

    QuickAppModel* model_ = nullptr;
    bool signalStyle_ = false;
    QString filter_;
    bool refreshPending_ = false;

    QString firewallState_, headline_, stateTitle_, orbLabel_, detailLine_;
    bool canTurnOn_ = false;
    QVariantList chips_, tiles_, statusRows_;
    QString destinationsEmptyText_, stateWord_, rateText_;
    int reviewCount_ = 0;
    KeyedRowsModel destinations_, reviews_, log_;
};

}  // namespace velmora
