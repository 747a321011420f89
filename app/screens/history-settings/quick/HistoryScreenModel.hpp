/*
 * Declares the object that QML binds to and the three item structs its rows are made from. The
 * object owns the presenter and the list models but only points to the app model, which is set
 * from outside. Filters and flags are not stored here: reads and writes go to the presenter, and
 * one private handler turns its notices into signals. Several properties share a signal, so a
 * single notice makes QML read a whole group again.
 */
#pragma once
// The history screen for QML (element "HistoryScreenModel" of Velmora.Screens): the screen's
// filters and flags as notifying properties, the texts of its header and cards, the three
// lists as row-updated list models, and the delete and export actions. One instance lives as
// long as the screen; it loads when the QML component is complete.
//
//   HistoryScreenModel { id: history; appModel: AppModel }

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <memory>

#include "app/core/quick/QuickAppModel.hpp"
#include "app/screens/history-settings/HistoryScreen.hpp"
#include "app/screens/history-settings/HistoryTexts.hpp"
#include "app/screens/common/quick/KeyedRowsModel.hpp"

namespace velmora {

// One timeline event, ready to show: the id identifies it, and the other fields are texts made for
// one refresh. Equality covers every field, so an event whose wording has changed compares as
// different although its id is the same.
struct HistoryTimelineItem {
    // Becomes the row's key, so two events in one list must not share it.
    std::int64_t id = 0;
    // The text form of the enum value, for QML to compare against, not a label to display; the
    // same holds for verdict.
    QString direction;
    QString verdict;
    TimelineRowTexts texts;
    friend bool operator==(const HistoryTimelineItem&, const HistoryTimelineItem&) = default;
};

// One app's totals joined with its icon data. The app key identifies the row, and is also what a
// tap hands back to tapApp.
struct HistoryTotalsItem {
    QString appKey;
    QString appName;
    TotalsRowTexts texts;
    // True when this app is the current filter; it changes at once with the filter, before new
    // totals are loaded.
    bool selected = false;
    // Set when the app was found in the app list; both paths are filled only in that case.
    bool hasIcon = false;
    QString iconPath;
    // Empty also for a known app that has no bundle path.
    QString iconBundlePath;
    friend bool operator==(const HistoryTotalsItem&, const HistoryTotalsItem&) = default;
};

// One name look-up. It has no id of its own, so its time and name together form the row's key.
struct HistoryLookupItem {
    // Seconds since 1970, kept as a number beside the formatted time because the wording alone may
    // be too coarse to tell two look-ups apart.
    double time = 0;
    LookupRowTexts texts;
    friend bool operator==(const HistoryLookupItem&, const HistoryLookupItem&) = default;
};

// The parser status base makes the QML engine call componentComplete after the initial properties
// are set; the Q_INTERFACES line is what lets the engine find that base through Qt's casts.
class HistoryScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(
        velmora::QuickAppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    // Filters, as the choice lists' values ("" is both directions, and no app).
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY filtersChanged)
    Q_PROPERTY(QString window READ window WRITE setWindow NOTIFY filtersChanged)
    Q_PROPERTY(QString direction READ direction WRITE setDirection NOTIFY filtersChanged)
    Q_PROPERTY(bool onlyBlocked READ onlyBlocked WRITE setOnlyBlocked NOTIFY filtersChanged)
    Q_PROPERTY(
        bool onlyKillSwitch READ onlyKillSwitch WRITE setOnlyKillSwitch NOTIFY filtersChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY filtersChanged)
    Q_PROPERTY(QString appKey READ appKey WRITE setAppKey NOTIFY filtersChanged)
    Q_PROPERTY(QString taskKey READ taskKey NOTIFY filtersChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(
        bool confirmDelete READ confirmDelete WRITE setConfirmDelete NOTIFY confirmDeleteChanged)
    Q_PROPERTY(bool redactExport READ redactExport WRITE setRedactExport NOTIFY redactExportChanged)
    // Texts.
    Q_PROPERTY(QVariantList modeOptions READ modeOptions CONSTANT)
    Q_PROPERTY(QVariantList windowOptions READ windowOptions CONSTANT)
    Q_PROPERTY(QVariantList directionOptions READ directionOptions CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(QString timelineCount READ timelineCount NOTIFY countsChanged)
    Q_PROPERTY(QString lookupsCount READ lookupsCount NOTIFY countsChanged)
    Q_PROPERTY(bool timelineEmpty READ timelineEmpty NOTIFY countsChanged)
    Q_PROPERTY(bool lookupsEmpty READ lookupsEmpty NOTIFY countsChanged)
    Q_PROPERTY(QString timelineEmptyText READ timelineEmptyText NOTIFY connectedChanged)
    Q_PROPERTY(QString lookupsEmptyText READ lookupsEmptyText NOTIFY connectedChanged)
    Q_PROPERTY(QString deleteTitle READ deleteTitle CONSTANT)
    Q_PROPERTY(QString deleteMessage READ deleteMessage CONSTANT)
    Q_PROPERTY(QString deleteAction READ deleteAction CONSTANT)
    Q_PROPERTY(QString exportFileName READ exportFileName CONSTANT)
    // Where the save dialog starts: the file name in the user's documents folder.
    Q_PROPERTY(QUrl exportDefaultFile READ exportDefaultFile CONSTANT)
    // The cards' rows.
    Q_PROPERTY(QAbstractListModel* totals READ totals CONSTANT)
    Q_PROPERTY(QAbstractListModel* events READ events CONSTANT)
    Q_PROPERTY(QAbstractListModel* lookups READ lookups CONSTANT)

  public:
    explicit HistoryScreenModel(QObject* parent = nullptr);
    ~HistoryScreenModel() override;

    // The interface requires it, but there is nothing to prepare before the properties are
    // assigned.
    void classBegin() override {}
    void componentComplete() override;

    QuickAppModel* appModel() const { return appModel_; }
    // Builds a new presenter for the given model; null or the current model changes nothing.
    void setAppModel(QuickAppModel* model);
    // The presenter, once the app model is set; for tests.
    HistoryScreen* screen() const { return screen_.get(); }

    // The getters below work without a presenter, and the setters then drop their value, so the
    // app model has to be set before filters are written.
    QString mode() const;
    void setMode(const QString& mode);
    QString window() const;
    void setWindow(const QString& window);
    QString direction() const;
    void setDirection(const QString& direction);
    bool onlyBlocked() const;
    void setOnlyBlocked(bool on);
    bool onlyKillSwitch() const;
    void setOnlyKillSwitch(bool on);
    QString search() const;
    void setSearch(const QString& text);
    QString appKey() const;
    void setAppKey(const QString& appKey);
    // Derived from the presenter's state and therefore read-only; it is announced together with
    // the filters.
    QString taskKey() const;
    bool loading() const;
    bool confirmDelete() const;
    void setConfirmDelete(bool shown);
    bool redactExport() const;
    void setRedactExport(bool on);

    QVariantList modeOptions() const;
    QVariantList windowOptions() const;
    QVariantList directionOptions() const;
    QString subtitle() const;
    QString timelineCount() const;
    QString lookupsCount() const;
    // False both when there are rows and while a load is running, so it is not simply the opposite
    // of having rows.
    bool timelineEmpty() const;
    bool lookupsEmpty() const;
    QString timelineEmptyText() const;
    QString lookupsEmptyText() const;
    QString deleteTitle() const;
    QString deleteMessage() const;
    QString deleteAction() const;
    QString exportFileName() const;
    QUrl exportDefaultFile() const;

    // Callers get a plain pointer and must not delete it; the model belongs to this object and
    // stays the same one for its whole life.
    QAbstractListModel* totals() const { return totals_.get(); }
    QAbstractListModel* events() const { return events_.get(); }
    QAbstractListModel* lookups() const { return lookups_.get(); }

    // A tap on a totals row.
    Q_INVOKABLE void tapApp(const QString& appKey);
    // Deletes without asking; the question is shown by the view, by way of confirmDelete.
    Q_INVOKABLE void deleteHistory();
    // Writes the timeline to the chosen file (a local file address from the save dialog).
    Q_INVOKABLE void exportTo(const QUrl& file);

  signals:
    void appModelChanged();
    // Covers every filter and the task key: a change to one of them makes QML read them all again.
    void filtersChanged();
    void loadingChanged();
    void confirmDeleteChanged();
    void redactExportChanged();
    // Follows the policy as well as a new app model, since the text contains the retention days.
    void subtitleChanged();
    // Sent after new rows are stored and whenever loading changes, as the texts and flags depend
    // on both.
    void countsChanged();
    // Serves the two empty texts, whose wording depends on the connection.
    void connectedChanged();

  private:
    // The one place where the presenter's notices become signals; a new kind of change needs a
    // case there.
    void screenChanged(HistoryScreen::Change change);
    // Rebuilds all three lists from the presenter's state, while refreshSelection rebuilds only
    // the totals.
    void storeRows();
    void refreshSelection();
    std::vector<HistoryTotalsItem> totalsItems() const;
    bool connected() const;

    // Not owned. It clears itself if the app model is destroyed first, which connected() relies
    // on.
    QPointer<QuickAppModel> appModel_;
    // Null until an app model is set, so each use outside the presenter's own notices checks it
    // first.
    std::unique_ptr<HistoryScreen> screen_;
    // Set once and not reset, so a presenter created later is started straight away.
    bool complete_ = false;
    // This model and the two below are refilled, not replaced, because QML keeps the pointers.
    std::unique_ptr<KeyedRowsModel> totals_;
    std::unique_ptr<KeyedRowsModel> events_;
    std::unique_ptr<KeyedRowsModel> lookups_;
};

}  // namespace velmora
