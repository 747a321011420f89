/*
 * Puts the settings screen's values and actions within reach of QML. A control binds to a property
 * and reports an edit by calling an invokable, because the value properties have no WRITE and QML
 * can't assign to them; `appModel` is the one it sets. Most values share the `changed` signal, so
 * a single emission makes QML read again each bound property that names it. The lists declared
 * CONSTANT have no signal and are left out of that round.
 */
#pragma once
// The settings screen's face for QML: the presenter's values as properties (one `changed`
// signal after any change of the model or of the preferences) and its actions as invokables.
// The screen sets `appModel` to the AppModel singleton; the face lives as long as the screen.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "app/screens/history-settings/SettingsPresenter.hpp"

namespace velmora {

// A forward declaration is enough for the pointer member here; code that uses the model's members
// needs its full header.
class QuickAppModel;

class SettingsFace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(QVariantList newAppModes READ newAppModes NOTIFY changed)
    Q_PROPERTY(bool trustAppleSoftware READ trustAppleSoftware NOTIFY changed)
    Q_PROPERTY(QVariantList fallbackOptions READ fallbackOptions CONSTANT)
    Q_PROPERTY(QString askFallback READ askFallback NOTIFY changed)
    Q_PROPERTY(bool inferHostnames READ inferHostnames NOTIFY changed)
    Q_PROPERTY(QVariantList retentionOptions READ retentionOptions CONSTANT)
    Q_PROPERTY(int historyRetentionDays READ historyRetentionDays NOTIFY changed)
    Q_PROPERTY(bool notifyNewApps READ notifyNewApps NOTIFY changed)
    Q_PROPERTY(bool notifyBlocked READ notifyBlocked NOTIFY changed)
    Q_PROPERTY(bool notifyKillSwitch READ notifyKillSwitch NOTIFY changed)
    Q_PROPERTY(QVariantList styles READ styles NOTIFY changed)
    Q_PROPERTY(QString style READ style NOTIFY changed)
    Q_PROPERTY(QString accent READ accent NOTIFY changed)
    Q_PROPERTY(QVariantList accentOptions READ accentOptions CONSTANT)
    Q_PROPERTY(QVariantList popoverOptions READ popoverOptions CONSTANT)
    Q_PROPERTY(QString popoverStyle READ popoverStyle NOTIFY changed)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY changed)
    Q_PROPERTY(QVariantList recoveryRows READ recoveryRows NOTIFY changed)
    Q_PROPERTY(QVariantList aboutRows READ aboutRows NOTIFY changed)
    // {open, title, message, action, destructive}
    Q_PROPERTY(QVariantMap confirmation READ confirmation NOTIFY changed)

  public:
    explicit SettingsFace(QObject* parent = nullptr);
    ~SettingsFace() override;

    // Replaces the login item (tests and the screenshot run); by default the user's autostart
    // entry.
    static void setLoginItemForTesting(LoginItem* item);

    QObject* appModel() const;
    // Takes a plain QObject because that is the property's type in QML, while the face keeps a
    // QuickAppModel pointer.
    void setAppModel(QObject* model);

    QVariantList newAppModes() const;
    bool trustAppleSoftware() const;
    // A CONSTANT property: QML doesn't watch it, so the list has to stay the same for the life of
    // the face. The same holds for the retention, accent and popover options.
    QVariantList fallbackOptions() const;
    QString askFallback() const;
    bool inferHostnames() const;
    QVariantList retentionOptions() const;
    int historyRetentionDays() const;
    bool notifyNewApps() const;
    bool notifyBlocked() const;
    bool notifyKillSwitch() const;
    // Unlike the option lists, this one is tied to `changed`, so its content may differ from one
    // reading to the next.
    QVariantList styles() const;
    QString style() const;
    QString accent() const;
    QVariantList accentOptions() const;
    QVariantList popoverOptions() const;
    QString popoverStyle() const;
    bool launchAtLogin() const;
    QVariantList recoveryRows() const;
    QVariantList aboutRows() const;
    // One map carries the whole dialog, so its texts and its open flag reach QML in the same
    // update. The key names are what QML looks up and must stay in step with it.
    QVariantMap confirmation() const;

    Q_INVOKABLE QString text(const QString& key) const;
    Q_INVOKABLE void chooseNewAppMode(const QString& mode);
    Q_INVOKABLE void setTrustAppleSoftware(bool on);
    Q_INVOKABLE void setAskFallback(const QString& action);
    Q_INVOKABLE void setInferHostnames(bool on);
    Q_INVOKABLE void setHistoryRetentionDays(int days);
    Q_INVOKABLE void setNotifyNewApps(bool on);
    Q_INVOKABLE void setNotifyBlocked(bool on);
    Q_INVOKABLE void setNotifyKillSwitch(bool on);
    Q_INVOKABLE void requestNotificationPermission();
    Q_INVOKABLE void setStyle(const QString& style);
    Q_INVOKABLE void setAccent(const QString& accent);
    Q_INVOKABLE void setPopoverStyle(const QString& style);
    Q_INVOKABLE void setLaunchAtLogin(bool on);
    Q_INVOKABLE void deleteHistoryNow();
    // A recovery row's button, by the row's id.
    Q_INVOKABLE void recoveryAction(const QString& id);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void openCredits();

  signals:
    void appModelChanged();
    void changed();

  private:
    // The action gets the presenter by reference, so there must be a presenter before the action
    // is called.
    void act(const std::function<void(SettingsPresenter&)>& action);

    // A QPointer turns null by itself when the model object is destroyed, so it has to be tested
    // before each use.
    QPointer<QuickAppModel> quick_;
    // Declared before the presenter and so destroyed after it: members go in reverse order, and a
    // presenter that refers to this item never outlives it.
    std::unique_ptr<LoginItem> ownLoginItem_;
    std::unique_ptr<SettingsPresenter> presenter_;
    // Declared last, so it is the first member released. A weak_ptr taken from it expires at that
    // point, which lets a late callback find out that the face is gone.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace velmora
