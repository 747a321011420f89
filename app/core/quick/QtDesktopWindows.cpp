/*
 * Brings the first window that qualifies as a main window to the front and reports whether one was
 * found.
 */
#include "QtDesktopWindows.hpp"

#include <QGuiApplication>

namespace velmora {

bool QtDesktopWindows::canBecomeMain(const QWindow& window) {
    // Compares the whole type: Qt::Tool and Qt::Popup contain the Qt::Window bit, so a bit test
    // would let them in.
    const Qt::WindowType type = window.type();
    return type == Qt::Window || type == Qt::Dialog;
}

void QtDesktopWindows::bringForward(QWindow& window) {
    if (window.windowStates() & Qt::WindowMinimized) window.showNormal();
    window.show();
    window.raise();
    window.requestActivate();
}

bool QtDesktopWindows::bringForwardFirstMainWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window && canBecomeMain(*window)) {
            bringForward(*window);
            return true;
        }
    }
    return false;
}

void showMainWindow() {
    QtDesktopWindows windows;
    showMainWindow(windows);
}

}  // namespace velmora
