/*
 * Lets QML bind to the core model and command it through one shared object. Control runs in a
 * circle: a command or setter calls the core, the core changes its state and reports the field,
 * fieldChanged emits the matching signals, and the bindings call the getters, which read the new
 * state. The app's entry has to construct the object and pass it to setShared before QML first
 * uses the singleton, since create hands out that instance instead of making one.
 */
#pragma once
// The app model for QML (singleton "AppModel" of module Velmora.App): every published field of
// the core model as a notifying property, the derived values and texts, and the commands as
// invokable methods. It holds no state of its own; the core model lives on the GUI thread's
// main queue. Values of the shared model travel as their JSON form (see ModelValues.hpp).

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "app/core/AppModel.hpp"

// Pointers to these types are enough for the declaration of create; the full engine header is
// needed just where the object's ownership is set.
class QQmlEngine;
class QJSEngine;

namespace velmora {

// To add a published field, give it a property, a getter, a signal and a case in fieldChanged.
// Without the case the property reads correctly once, but its bindings do not follow later
// changes.
class QuickAppModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppModel)
    QML_SINGLETON

    // Installation and connection.
    Q_PROPERTY(QString extStatus READ extStatus NOTIFY extStatusChanged)
    Q_PROPERTY(QString extStatusMessage READ extStatusMessage NOTIFY extStatusChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(QString extensionVersion READ extensionVersion NOTIFY extensionVersionChanged)
    Q_PROPERTY(QString health READ health NOTIFY healthChanged)
    // The mirror, in the shared model's JSON form.
    Q_PROPERTY(QVariantMap policy READ policy NOTIFY policyChanged)
    Q_PROPERTY(QVariantMap vpn READ vpn NOTIFY vpnChanged)
    Q_PROPERTY(QVariantMap counters READ counters NOTIFY countersChanged)
    Q_PROPERTY(int connectionCount READ connectionCount NOTIFY connectionsChanged)
    Q_PROPERTY(int appCount READ appCount NOTIFY appsChanged)
    Q_PROPERTY(QVariantList components READ components NOTIFY componentsChanged)
    Q_PROPERTY(QVariantMap network READ network NOTIFY networkChanged)
    Q_PROPERTY(QVariantMap dns READ dns NOTIFY dnsChanged)
    Q_PROPERTY(QVariantList dnsEvents READ dnsEvents NOTIFY dnsEventsChanged)
    Q_PROPERTY(bool dnsProxyEnabled READ dnsProxyEnabled NOTIFY dnsProxyEnabledChanged)
    // The window.
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString selectedConnection READ selectedConnection WRITE setSelectedConnection
                   NOTIFY selectedConnectionChanged)
    Q_PROPERTY(QString selectedApp READ selectedApp WRITE setSelectedApp NOTIFY selectedAppChanged)
    Q_PROPERTY(QVariantMap toast READ toast NOTIFY toastChanged)
    Q_PROPERTY(bool onboarded READ onboarded WRITE setOnboarded NOTIFY onboardedChanged)
    Q_PROPERTY(QString velmoraAppURL READ velmoraAppURL NOTIFY velmoraAppURLChanged)
    Q_PROPERTY(QList<qreal> downSeries READ downSeries NOTIFY throughputChanged)
    Q_PROPERTY(QList<qreal> upSeries READ upSeries NOTIFY throughputChanged)
    Q_PROPERTY(bool searchFocusRequested READ searchFocusRequested NOTIFY handoffsChanged)
    Q_PROPERTY(QString newRuleForApp READ newRuleForApp NOTIFY handoffsChanged)
    // Derived values, recomputed on every read.
    Q_PROPERTY(QString firewallState READ firewallState NOTIFY derivedChanged)
    Q_PROPERTY(QString statusHeadline READ statusHeadline NOTIFY derivedChanged)
    Q_PROPERTY(QStringList attentionMessages READ attentionMessages NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList sortedConnections READ sortedConnections NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList activeConnections READ activeConnections NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList blockedConnections READ blockedConnections NOTIFY derivedChanged)
    Q_PROPERTY(int activeOutboundCount READ activeOutboundCount NOTIFY derivedChanged)
    Q_PROPERTY(int activeInboundCount READ activeInboundCount NOTIFY derivedChanged)
    Q_PROPERTY(int activeDestinationCount READ activeDestinationCount NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList appsNeedingReview READ appsNeedingReview NOTIFY derivedChanged)
    Q_PROPERTY(QVariantList changedApps READ changedApps NOTIFY derivedChanged)
    Q_PROPERTY(QString effectiveKillSwitch READ effectiveKillSwitch NOTIFY derivedChanged)
    Q_PROPERTY(QString effectiveNewAppMode READ effectiveNewAppMode NOTIFY derivedChanged)
    Q_PROPERTY(bool dnsFilteringWanted READ dnsFilteringWanted NOTIFY derivedChanged)
    Q_PROPERTY(bool killSwitchHolding READ killSwitchHolding NOTIFY derivedChanged)

  public:
    // Keeps a reference to the model and registers an observer on it, so the model has to exist
    // first and outlive this object.
    explicit QuickAppModel(AppModel& model, QObject* parent = nullptr);

    // The instance QML gets; set by the app's entry before the engine loads anything.
    static void setShared(QuickAppModel* model);
    // Qt looks for a static create with exactly this signature when a QML singleton has no default
    // constructor; changing the parameters breaks the registration.
    static QuickAppModel* create(QQmlEngine*, QJSEngine*);
    // The instance set by setShared, null when none is.
    static QuickAppModel* shared();

    // For C++ callers that need the core's typed interface. Changes made this way reach QML too,
    // because the observer sits on the core model itself.
    AppModel& core() { return model_; }

    QString extStatus() const;
    QString extStatusMessage() const;
    bool connected() const { return state().connected; }
    QString extensionVersion() const;
    QString health() const;
    QVariantMap policy() const;
    QVariantMap vpn() const;
    QVariantMap counters() const;
    // The container's size_t is narrowed to int, the type the property declares. The value is
    // notified with connectionsChanged, so it may be read again without having changed.
    int connectionCount() const { return static_cast<int>(state().connections.size()); }
    int appCount() const { return static_cast<int>(state().apps.size()); }
    QVariantList components() const;
    QVariantMap network() const;
    QVariantMap dns() const;
    QVariantList dnsEvents() const;
    bool dnsProxyEnabled() const { return state().dnsProxyEnabled; }
    QString section() const;
    // Setters just forward. The signal comes from fieldChanged once the core reports the field, so
    // emitting here as well would notify twice.
    void setSection(const QString& section);
    QString searchText() const;
    void setSearchText(const QString& text);
    QString selectedConnection() const;
    void setSelectedConnection(const QString& id);
    QString selectedApp() const;
    void setSelectedApp(const QString& appKey);
    QVariantMap toast() const;
    bool onboarded() const { return state().onboarded; }
    // Follows the same path as the other setters: the getter shows the new value when the core's
    // state holds it.
    void setOnboarded(bool onboarded) { model_.setOnboarded(onboarded); }
    QString velmoraAppURL() const;
    // Both series share throughputChanged, so a chart that binds to the two gets a signal for each
    // new state of the pair.
    QList<qreal> downSeries() const;
    QList<qreal> upSeries() const;
    // Looks without taking, so a binding can read it repeatedly; takeSearchFocusRequest is the
    // call for whoever acts on the request.
    bool searchFocusRequested() const { return state().searchFocusRequested; }
    QString newRuleForApp() const;

    // The getters from here to killSwitchHolding share derivedChanged: a change in one field
    // behind them makes QML read every bound one again, at least as often as the throughput tick.
    // Keep them cheap.
    QString firewallState() const;
    QString statusHeadline() const;
    QStringList attentionMessages() const;
    QVariantList sortedConnections() const;
    QVariantList activeConnections() const;
    QVariantList blockedConnections() const;
    int activeOutboundCount() const;
    int activeInboundCount() const;
    int activeDestinationCount() const;
    QVariantList appsNeedingReview() const;
    QVariantList changedApps() const;
    QString effectiveKillSwitch() const;
    QString effectiveNewAppMode() const;
    bool dnsFilteringWanted() const;
    bool killSwitchHolding() const;

    // Lookups.
    Q_INVOKABLE QVariantMap connection(const QString& id) const;
    // A method call has no notify signal, so a binding that calls a lookup is not run again when
    // the app changes. It also has to read a property such as appCount, whose appsChanged signal
    // then triggers it.
    Q_INVOKABLE QVariantMap app(const QString& appKey) const;
    // The action of the app's whole-app rule for the direction, "" when there is none.
    Q_INVOKABLE QString appRuleAction(const QString& appKey, const QString& direction) const;
    // The section that Ctrl with this digit opens, "" for any other key.
    Q_INVOKABLE QString sectionForKey(const QString& key) const;

    // Commands; each returns at once, the outcome shows as a toast.
    Q_INVOKABLE void start() { model_.start(); }
    Q_INVOKABLE void showToast(const QString& message, const QString& tone);
    // A negative or missing number of seconds pauses without an end.
    Q_INVOKABLE void pauseAppRules(const QVariant& seconds = QVariant());
    Q_INVOKABLE void resumeAppRules() { model_.resumeAppRules(); }
    Q_INVOKABLE void setLockdown(bool on) { model_.setLockdown(on); }
    // Takes the settings as one map in the form the policy uses; a map that does not convert is
    // reported by a toast and not sent.
    Q_INVOKABLE void setSettings(const QVariantMap& settings);
    // An empty action drops the permission (the app follows the new-app setting).
    Q_INVOKABLE void setAppPermission(const QString& appKey, const QString& direction,
                                      const QString& action);
    // Takes the id, not the record, so the core acts on the connection as the state holds it at
    // the time of the call.
    Q_INVOKABLE void blockDestination(const QString& connectionID);
    Q_INVOKABLE void allowDestination(const QString& connectionID);
    // The default for name is an invalid QVariant, which is passed on as "no name given"; empty
    // text counts as a name.
    Q_INVOKABLE void assignNetwork(const QString& id, const QString& profileID,
                                   const QVariant& name = QVariant());
    Q_INVOKABLE void forgetNetwork(const QString& id);
    Q_INVOKABLE void setDNS(const QVariantMap& dns, bool updateLists);
    // The arguments are QVariant so that undefined stays distinct from false and from empty text;
    // a caller can change one thing and leave the others out.
    Q_INVOKABLE void updateProfiles(const QVariant& profiles, const QVariant& enabled,
                                    const QVariant& newNetworkProfile);
    Q_INVOKABLE void openVPNApp() { model_.openVPNApp(); }
    Q_INVOKABLE void upsertRule(const QVariantMap& rule);
    // The starting point for a new rule: QML fills in the returned map and passes it to
    // upsertRule.
    Q_INVOKABLE QVariantMap blankRule() const;
    Q_INVOKABLE void deleteRule(const QString& id);
    Q_INVOKABLE void markReviewed(const QString& appKey);
    Q_INVOKABLE void trustChangedApp(const QString& appKey);
    // A provenance name that does not parse counts as imported.
    Q_INVOKABLE void replaceRules(const QVariantList& rules, const QString& provenance);
    Q_INVOKABLE void resetToDefaults() { model_.resetToDefaults(); }
    Q_INVOKABLE void restoreConnectivity() { model_.restoreConnectivity(); }
    Q_INVOKABLE void clearHistory() { model_.clearHistory(); }
    Q_INVOKABLE void requestSearchFocus() { model_.requestSearchFocus(); }
    // Returns what the core's take call reports, so call it where the focus is then really moved,
    // not in a binding.
    Q_INVOKABLE bool takeSearchFocusRequest() { return model_.takeSearchFocusRequest(); }
    Q_INVOKABLE void requestNewRule(const QString& appKey);
    Q_INVOKABLE QString takeNewRuleRequest();

  signals:
    // These signals are emitted from fieldChanged alone, one for the reported field, so a command
    // that leaves the state as it was need not produce one.
    void extStatusChanged();
    void connectedChanged();
    void extensionVersionChanged();
    void healthChanged();
    void policyChanged();
    void vpnChanged();
    void countersChanged();
    void connectionsChanged();
    void appsChanged();
    void componentsChanged();
    void networkChanged();
    void dnsChanged();
    void dnsEventsChanged();
    void dnsProxyEnabledChanged();
    void sectionChanged();
    void searchTextChanged();
    void selectedConnectionChanged();
    void selectedAppChanged();
    void toastChanged();
    void onboardedChanged();
    void velmoraAppURLChanged();
    void throughputChanged();
    // Covers both searchFocusRequested and newRuleForApp; a handler has to check which of the two
    // is set.
    void handoffsChanged();
    // Follows the field's own signal, so a handler of, say, policyChanged runs before bindings on
    // derived values have been refreshed.
    void derivedChanged();

  private:
    // Reads the core's live state without a copy, which is why the getters convert on the spot and
    // keep nothing.
    const AppState& state() const { return model_.state(); }
    void fieldChanged(ModelField field);

    // Not owned; a reference, so one object serves the same model for its whole life.
    AppModel& model_;
};

}  // namespace velmora
