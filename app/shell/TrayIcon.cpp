/*
 * Wraps the desktop's tray icon and its menu and turns clicks into signals, taking no action on
 * the firewall itself. The owner feeds it through setState() and setMenuTitles(); the constructor
 * sets a first look and first titles, so it can be shown before either is called.
 */
#include "app/shell/TrayIcon.hpp"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/shell/ShellNavigation.hpp"

namespace velmora {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
    tray_ = new QSystemTrayIcon(this);
    // Made without a parent, since a QMenu accepts only a widget as one; the destructor deletes
    // it.
    menu_ = new QMenu();
    connect(menu_->addAction(QStringLiteral("Open VelmoraVPN Firewall")), &QAction::triggered,
            this, &TrayIcon::openWindowRequested);
    connect(menu_->addAction(QStringLiteral("Settings")), &QAction::triggered, this,
            &TrayIcon::settingsRequested);
    menu_->addSeparator();
    lockdown_ = menu_->addAction(QString::fromStdString(lockdownMenuTitle(false)));
    connect(lockdown_, &QAction::triggered, this, &TrayIcon::lockdownRequested);
    pause_ = menu_->addAction(QString::fromStdString(pauseMenuTitle(false)));
    connect(pause_, &QAction::triggered, this, &TrayIcon::pauseRequested);
    connect(menu_->addAction(QStringLiteral("Pause app rules for 1 hour")), &QAction::triggered,
            this, &TrayIcon::pauseHourRequested);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("Quit (filtering continues)")), &QAction::triggered,
            this, &TrayIcon::quitRequested);
    tray_->setContextMenu(menu_);
    // Only a plain click asks for the popover; other reasons, such as a double click or the
    // context menu, are ignored.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger) emit popoverRequested();
    });
    setState(FirewallState::notRunning);
}

TrayIcon::~TrayIcon() { delete menu_; }

void TrayIcon::setState(FirewallState state) {
    auto look = trayIconLook(state);
    QString image = QString::fromStdString(look.image);
    QString tip = QString::fromStdString(look.accessibleName);
    // Skips the icon reload and the signal when nothing visible changed. Both texts start empty,
    // so the constructor's call gets through.
    if (image == image_ && tip == toolTip_) return;
    image_ = image;
    toolTip_ = tip;
    tray_->setIcon(QIcon(QStringLiteral(":/velmora/shell/icons/%1.svg").arg(image_)));
    tray_->setToolTip(toolTip_);
    emit lookChanged();
}

void TrayIcon::setMenuTitles(const QString& lockdownTitle, const QString& pauseTitle) {
    lockdown_->setText(lockdownTitle);
    pause_->setText(pauseTitle);
}

void TrayIcon::show() { tray_->show(); }

QRect TrayIcon::geometry() const { return tray_->geometry(); }

bool TrayIcon::trayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace velmora
