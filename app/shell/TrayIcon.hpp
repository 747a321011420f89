#pragma once
// The tray icon: its image and tooltip follow the firewall's state; a click asks for the
// popover, and its context menu offers the popover's actions where the desktop shows no popover
// (some trays only open menus).

#include <QObject>
#include <QRect>
#include <QString>

#include "app/design/FirewallState.hpp"

class QMenu;
class QAction;
class QSystemTrayIcon;

namespace velmora {

class TrayIcon : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString image READ image NOTIFY lookChanged)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY lookChanged)
  public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void setState(FirewallState state);
    // The Firewall menu's two changing titles, kept in step with the menu bar.
    void setMenuTitles(const QString& lockdownTitle, const QString& pauseTitle);
    void show();

    QString image() const { return image_; }
    QString toolTip() const { return toolTip_; }
    // Where the icon sits on screen; empty when the tray does not say.
    QRect geometry() const;
    bool trayAvailable() const;

  signals:
    void lookChanged();
    void popoverRequested();
    void openWindowRequested();
    void settingsRequested();
    void lockdownRequested();
    void pauseRequested();
    void pauseHourRequested();
    void quitRequested();

  private:
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* lockdown_ = nullptr;
    QAction* pause_ = nullptr;
    QString image_;
    QString toolTip_;
};

}  // namespace velmora
