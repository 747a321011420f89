/*
 * Puts the DNS presenter in front of QML as properties and callable edits. Setting `model` and
 * `lists` gives the face its two sources, and `screen_` holds view state such as the blocked-only
 * filter. Two signals wake the bindings: `changed` for the values derived from the sources,
 * `viewStateChanged` for what the user sets in the view. The own lists and the lookups are row
 * models instead, and they report their row changes themselves.
 */
#pragma once
// The DNS filtering screen for QML: the status card, the blocklist rows, the own lists and the
// recent lookups (list models updated by rows), the view state and the edits. Made by the
// screen with `model: AppModel` and `lists: Blocklists`; it follows both as they change.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <memory>

#include "app/screens/common/quick/KeyedRowsModel.hpp"
#include "QuickAppModel.hpp"
#include "QuickBlocklistManager.hpp"
#include "app/screens/protection/DNSScreen.hpp"
#include "app/screens/protection/DNSTexts.hpp"

namespace velmora::protection {

// Many properties share `changed`, so one emission makes QML read all of them again. A new derived
// property needs that signal too, or its bindings stay at the value they first read.
class DNSScreenFace : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QObject* lists READ lists WRITE setLists NOTIFY listsChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    // The status card and the blocklist card.
    Q_PROPERTY(bool filteringOn READ filteringOn NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(bool askAgainShown READ askAgainShown NOTIFY changed)
    Q_PROPERTY(QVariantList statusRows READ statusRows NOTIFY changed)
    Q_PROPERTY(QVariantList categoryRows READ categoryRows NOTIFY changed)
    Q_PROPERTY(QString updateLabel READ updateLabel NOTIFY changed)
    Q_PROPERTY(bool updateEnabled READ updateEnabled NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastError NOTIFY changed)
    Q_PROPERTY(bool blockBypass READ blockBypass NOTIFY changed)
    // The own lists and the recent lookups.
    Q_PROPERTY(QObject* ownLists READ ownLists CONSTANT)
    Q_PROPERTY(bool listsEmpty READ listsEmpty NOTIFY changed)
    Q_PROPERTY(QObject* lookups READ lookups CONSTANT)
    Q_PROPERTY(QString lookupsEmptyText READ lookupsEmptyText NOTIFY changed)
    // View state.
    Q_PROPERTY(bool onlyBlocked READ onlyBlocked WRITE setOnlyBlocked NOTIFY viewStateChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY viewStateChanged)
    Q_PROPERTY(QString newDomain READ newDomain WRITE setNewDomain NOTIFY viewStateChanged)
    Q_PROPERTY(QString addTo READ addTo WRITE setAddTo NOTIFY viewStateChanged)

  public:
    explicit DNSScreenFace(QObject* parent = nullptr);
    ~DNSScreenFace() override;

    QObject* model() const { return model_; }
    void setModel(QObject* model);
    QObject* lists() const { return lists_; }
    void setLists(QObject* lists);
    QVariantMap texts() const;

    bool filteringOn() const;
    QString statusLabel() const;
    QString statusTone() const;
    bool askAgainShown() const;
    QVariantList statusRows() const;
    QVariantList categoryRows() const;
    QString updateLabel() const;
    bool updateEnabled() const;
    QString lastError() const;
    bool blockBypass() const;
    // Hands out the address of a member: the face keeps ownership, and the property can be
    // CONSTANT because the rows change but the pointer does not.
    QObject* ownLists() { return &ownLists_; }
    bool listsEmpty() const;
    QObject* lookups() { return &lookups_; }
    QString lookupsEmptyText() const;

    // Without a presenter the filter reads as on, so a binding evaluated before `model` is set
    // starts at true.
    bool onlyBlocked() const { return screen_ ? screen_->onlyBlocked : true; }
    void setOnlyBlocked(bool on);
    QString query() const;
    void setQuery(const QString& query);
    QString newDomain() const;
    void setNewDomain(const QString& text);
    QString addTo() const;
    void setAddTo(const QString& kind);

    Q_INVOKABLE void setFilteringOn(bool on);
    Q_INVOKABLE void setCategory(const QString& id, bool on);
    Q_INVOKABLE void setBlockBypass(bool on);
    Q_INVOKABLE void askAgain();
    Q_INVOKABLE void updateNow();
    Q_INVOKABLE void addDomain();
    Q_INVOKABLE void removeEntry(const QString& domain, const QString& kind);
    // The context menu of a lookup, as { title, action }; running one of its actions.
    Q_INVOKABLE QVariantList lookupMenu(const QString& id) const;
    Q_INVOKABLE void runLookupAction(const QString& id, const QString& action);

  signals:
    void modelChanged();
    void listsChanged();
    void changed();
    void viewStateChanged();

  private:
    const AppState* state() const;
    BlocklistState blocklistState() const;
    // The id arrives from QML as plain text, so the result can be empty and has to be checked
    // before use.
    std::optional<DNSEvent> event(const QString& id) const;
    void refresh();
    void refreshLookups();

    // Guarded pointers, since the face does not own these objects: when one is destroyed its
    // pointer turns null, and `model()` or `lists()` then returns null.
    QPointer<QuickAppModel> model_;
    QPointer<QuickBlocklistManager> lists_;
    // Owned by the face and absent at first, hence the null test in `onlyBlocked()`.
    std::unique_ptr<DNSScreen> screen_;
    KeyedRowsModel ownLists_;
    KeyedRowsModel lookups_;
};

}  // namespace velmora::protection
