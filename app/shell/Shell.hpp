#pragma once
// The app's windows around one app model: the main window, the tray icon and its popover,
// kept in the theme the preferences choose. The program's entry makes one; the screenshot run
// and the end-to-end tests make one over a service of their own.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <functional>
#include <memory>

class QQmlApplicationEngine;

namespace velmora {

class AppModel;
class ExtensionManager;
class PreferenceStore;
class QuickAppModel;
class ShellPresenter;
class TrayIcon;

struct ShellServices {
    AppModel* model = nullptr;
    ExtensionManager* extensions = nullptr;
    PreferenceStore* preferences = nullptr;
    // Shows the installed program in the file manager.
    std::function<void()> revealApp;
    // Leaves the app (the service goes on filtering).
    std::function<void()> quit;
};

// Run before the application object is made. The filtering service serves only a process all
// of whose code it can vouch for; the QML engine's just-in-time compiler maps the code it makes
// from an anonymous memory file, which nothing vouches for, so QML runs interpreted.
void prepareAppProcess();

class Shell : public QObject {
    Q_OBJECT
  public:
    explicit Shell(ShellServices services, QObject* parent = nullptr);
    ~Shell() override;

    // Makes the windows and the tray icon; false (with the QML errors logged) when the
    // windows cannot be made.
    bool load();

    void showMainWindow();
    void togglePopover();
    // Places the popover under the tray icon, or at the top right of the screen when the tray
    // does not say where its icon is, and shows it.
    void showPopover();

    QQmlApplicationEngine& engine() { return *engine_; }
    QQuickWindow* mainWindow() const { return mainWindow_; }
    QQuickWindow* popover() const { return popover_; }
    ShellPresenter& presenter() { return *presenter_; }
    TrayIcon& tray() { return *tray_; }

  private:
    void followModel();

    ShellServices services_;
    // The QML AppModel the shell made itself, when its owner had installed none.
    std::unique_ptr<QuickAppModel> ownAppModel_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    std::unique_ptr<ShellPresenter> presenter_;
    std::unique_ptr<TrayIcon> tray_;
    QPointer<QQuickWindow> mainWindow_;
    QPointer<QQuickWindow> popover_;
};

}  // namespace velmora
