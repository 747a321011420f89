#pragma once
// What the shell's windows show, read off the app model: the banner, the sidebar and top bar,
// the toast, the menus' changing titles, the tray icon's state and the popover. QML binds to
// these properties and calls the invokables; every text comes from the shell's pure functions.
// One `changed` signal after each change of the model keeps the bindings simple; everything
// is recomputed from the model's state, which is cheap next to drawing it. The model's own
// fields (the section, the connection, the firewall state) QML reads from the AppModel
// singleton, which tells of each change on its own.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "app/design/FirewallState.hpp"
#include "app/shell/ShellBanner.hpp"

namespace velmora {

class AppModel;
class ExtensionManager;
class PreferenceStore;

class ShellPresenter : public QObject {
    Q_OBJECT
    // Window and theme.
    Q_PROPERTY(bool onboarded READ onboarded NOTIFY changed)
    Q_PROPERTY(QString style READ style NOTIFY changed)
    Q_PROPERTY(QString popoverStyle READ popoverStyle NOTIFY changed)
    Q_PROPERTY(QString accent READ accent NOTIFY changed)
    // The banner: {visible, tone, title, message, actionLabel}.
    Q_PROPERTY(QVariantMap banner READ banner NOTIFY changed)
    // Navigation: [{name, title, icon, tooltip, tab, badge, badgeAccent, badgeLabel}].
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    // [{appKey, name, path, bundlePath, changed}].
    Q_PROPERTY(QVariantList reviewRows READ reviewRows NOTIFY changed)
    Q_PROPERTY(QString stateLabel READ stateLabel NOTIFY changed)
    Q_PROPERTY(QString vpnText READ vpnText NOTIFY changed)
    Q_PROPERTY(bool vpnConnected READ vpnConnected NOTIFY changed)
    Q_PROPERTY(QString profileText READ profileText NOTIFY changed)
    Q_PROPERTY(QString chipText READ chipText NOTIFY changed)
    Q_PROPERTY(QString chipTone READ chipTone NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    // The toast: {visible, id, message, tone}.
    Q_PROPERTY(QVariantMap toast READ toast NOTIFY changed)
    // Menus.
    Q_PROPERTY(QString lockdownMenuTitle READ lockdownMenuTitle NOTIFY changed)
    Q_PROPERTY(QString pauseMenuTitle READ pauseMenuTitle NOTIFY changed)
    // The popover.
    Q_PROPERTY(QVariantMap popover READ popover NOTIFY changed)
    Q_PROPERTY(QVariantList recentlyBlocked READ recentlyBlocked NOTIFY changed)

  public:
    ShellPresenter(AppModel& model, ExtensionManager& extensions, PreferenceStore& preferences,
                   QObject* parent = nullptr);
    ~ShellPresenter() override;

    bool onboarded() const;
    QString style() const;
    QString popoverStyle() const;
    QString accent() const;
    // The firewall state's case name, as the tray and the tests read it.
    QString firewallState() const;
    FirewallState firewallStateValue() const;
    QVariantMap banner() const;
    QVariantList sections() const;
    QVariantList reviewRows() const;
    QString stateLabel() const;
    QString vpnText() const;
    bool vpnConnected() const;
    QString profileText() const;
    QString chipText() const;
    QString chipTone() const;
    QString searchText() const;
    void setSearchText(const QString& text);
    QVariantMap toast() const;
    QString lockdownMenuTitle() const;
    QString pauseMenuTitle() const;
    QVariantMap popover() const;
    QVariantList recentlyBlocked() const;

    // Navigation.
    Q_INVOKABLE void selectSection(const QString& name);
    Q_INVOKABLE void selectSectionAt(int index);
    Q_INVOKABLE void reviewApp(const QString& appKey);
    Q_INVOKABLE void submitSearch();
    // Menu commands.
    Q_INVOKABLE void focusSearch();
    Q_INVOKABLE void lockdownMenuAction();
    Q_INVOKABLE void pauseMenuAction();
    Q_INVOKABLE void restoreConnectivityMenuAction();
    // The banner's button.
    Q_INVOKABLE void bannerAction();
    // Popover actions.
    Q_INVOKABLE void openSection(const QString& name);
    Q_INVOKABLE void openBlockedConnection(const QString& id);
    Q_INVOKABLE void setLockdown(bool on);
    Q_INVOKABLE void pauseAppRules(double seconds);
    Q_INVOKABLE void resumeAppRules();
    Q_INVOKABLE void openVPNApp();
    Q_INVOKABLE void activateExtension();
    Q_INVOKABLE void quit();

  signals:
    void changed();
    // The shell opens or brings forward the main window.
    void showMainWindowRequested();
    // The file manager shows the installed program.
    void revealAppRequested();
    void quitRequested();
    // The live connections screen focuses its search field.
    void focusSearchRequested();

  private:
    ShellBannerInput bannerInput() const;

    AppModel& model_;
    ExtensionManager& extensions_;
    PreferenceStore& preferences_;
};

}  // namespace velmora
