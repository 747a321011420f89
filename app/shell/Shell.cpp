/*
 * Makes the QML engine, the main window and the popover, and joins them to the presenter and the
 * tray icon. The constructor only prepares the parts; load creates the windows and connects the
 * signals, so it runs once, before anything is shown. Requests from the tray go to the presenter
 * or straight to the shell, and the presenter's changed signal brings new state back to the tray.
 * The methods that show a window do nothing while that window is missing.
 */
#include "app/shell/Shell.hpp"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>

#include "QuickAppModel.hpp"
#include "app/core/Openers.hpp"
#include "app/shell/ShellPresenter.hpp"
#include "app/shell/TrayIcon.hpp"
#include "platform/base/Logger.hpp"

namespace velmora {

namespace {

// Creates one window from the built-in QML resources, so "Popover" loads
// qrc:/Velmora/Shell/Popover.qml. Gives null on failure, after logging why.
QQuickWindow* makeWindow(QQmlApplicationEngine& engine, const char* file) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Velmora/Shell/%1.qml")
                                              .arg(QString::fromUtf8(file))));
    QObject* object = component.create(engine.rootContext());
    if (!object) {
        for (const auto& error : component.errors())
            qWarning("shell: %s", qPrintable(error.toString()));
        return nullptr;
    }
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qWarning("shell: %s is not a window", file);
        // Nothing else owns the object at this point, so it is deleted before the pointer is lost.
        delete object;
        return nullptr;
    }
    // Keeps the QML engine from deleting the window; the shell's destructor does that.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

}  // namespace

// The QML engine reads this variable itself, so it has to be set before the first engine is made.
void prepareAppProcess() { qputenv("QV4_FORCE_INTERPRETER", "1"); }

Shell::Shell(ShellServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    // The windows read the model's own fields from the AppModel singleton; an owner that
    // installed none (a test of the windows alone) gets one over the same model.
    if (!QuickAppModel::shared()) {
        ownAppModel_ = std::make_unique<QuickAppModel>(*services_.model);
        QuickAppModel::setShared(ownAppModel_.get());
    }
    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/"));
    // The three services are dereferenced here, so none may be null. The two callbacks may be
    // empty, as they are tested before each call.
    presenter_ = std::make_unique<ShellPresenter>(*services_.model, *services_.extensions,
                                                  *services_.preferences);
    tray_ = std::make_unique<TrayIcon>();
}

Shell::~Shell() {
    // The opener set by load captures this, so it is cleared before the shell goes away.
    mainWindowOpener() = nullptr;
    delete popover_;
    delete mainWindow_;
    // The QML context points to the presenter. Left to member order, the presenter would be
    // destroyed before the engine, so the engine is ended here by hand.
    engine_.reset();
    // Withdraws the shared model only if it is the shell's own, since ownAppModel_ is freed right
    // after this body.
    if (ownAppModel_ && QuickAppModel::shared() == ownAppModel_.get())
        QuickAppModel::setShared(nullptr);
}

bool Shell::load() {
    // Set before the windows are made, because their bindings look up "shell" while they are
    // created.
    engine_->rootContext()->setContextProperty(QStringLiteral("shell"), presenter_.get());
    mainWindow_ = makeWindow(*engine_, "MainWindow");
    popover_ = makeWindow(*engine_, "Popover");
    // One window may exist already; the destructor deletes it.
    if (!mainWindow_ || !popover_) return false;

    connect(presenter_.get(), &ShellPresenter::showMainWindowRequested, this, [this] {
        if (popover_) popover_->hide();
        showMainWindow();
    });
    connect(presenter_.get(), &ShellPresenter::revealAppRequested, this, [this] {
        if (services_.revealApp) services_.revealApp();
    });
    connect(presenter_.get(), &ShellPresenter::quitRequested, this, [this] {
        if (services_.quit) services_.quit();
    });
    connect(tray_.get(), &TrayIcon::popoverRequested, this, &Shell::togglePopover);
    connect(tray_.get(), &TrayIcon::openWindowRequested, this,
            [this] { presenter_->openSection(QStringLiteral("overview")); });
    connect(tray_.get(), &TrayIcon::settingsRequested, this,
            [this] { presenter_->openSection(QStringLiteral("settings")); });
    connect(tray_.get(), &TrayIcon::lockdownRequested, presenter_.get(),
            &ShellPresenter::lockdownMenuAction);
    connect(tray_.get(), &TrayIcon::pauseRequested, presenter_.get(),
            &ShellPresenter::pauseMenuAction);
    connect(tray_.get(), &TrayIcon::pauseHourRequested, this,
            [this] { presenter_->pauseAppRules(3600); });
    connect(tray_.get(), &TrayIcon::quitRequested, presenter_.get(), &ShellPresenter::quit);
    connect(presenter_.get(), &ShellPresenter::changed, this, &Shell::followModel);
    // The signal reports only later changes, so the first state is copied by hand before the icon
    // appears.
    followModel();
    tray_->show();
    // Notifications and the other windows reach the main window through the app-wide opener.
    mainWindowOpener() = [this] { showMainWindow(); };
    return true;
}

void Shell::followModel() {
    tray_->setState(presenter_->firewallStateValue());
    tray_->setMenuTitles(presenter_->lockdownMenuTitle(), presenter_->pauseMenuTitle());
}

void Shell::showMainWindow() {
    if (!mainWindow_) return;
    // show alone does nothing for a window that is already visible but covered, so it is also
    // raised and asked to take the focus.
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->requestActivate();
}

void Shell::togglePopover() {
    if (!popover_) return;
    // Asks the window itself instead of keeping a flag, so a popover hidden by another route still
    // opens on the next click.
    if (popover_->isVisible()) {
        popover_->hide();
    } else {
        showPopover();
    }
}

void Shell::showPopover() {
    if (!popover_) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    QRect icon = tray_->geometry();
    int width = popover_->width();
    // QRect::right() is left + width - 1: on a 1280 wide area a 360 wide popover gets x = 1279 -
    // 360 - 8 = 911.
    int x = available.right() - width - 8;
    int y = available.top() + 8;
    if (!icon.isEmpty()) {
        // Centres the popover on the icon but keeps 8 pixels from the sides: with the icon's
        // centre at 1200, 1200 - 180 = 1020 is cut to 911 on that same area.
        x = std::clamp(icon.center().x() - width / 2, available.left() + 8,
                       available.right() - width - 8);
        // Under an icon at the top, over one at the bottom.
        y = icon.center().y() < available.center().y() ? icon.bottom() + 6
                                                        : icon.top() - popover_->height() - 6;
    }
    popover_->setPosition(x, y);
    popover_->show();
    popover_->raise();
    popover_->requestActivate();
}

}  // namespace velmora
