#pragma once
// The desktop's windows as the Qt event loop has them, for showMainWindow.

#include <QWindow>

#include "app/core/Openers.hpp"

namespace velmora {

class QtDesktopWindows final : public DesktopWindows {
  public:
    // X11 and Wayland have no activation of a whole program: the window shown is activated.
    void activateApp() override {}
    bool bringForwardFirstMainWindow() override;

    // A window that can be a main window: an ordinary or dialog window (not a tool window such
    // as the prompt panel, a pop-up or a tooltip).
    static bool canBecomeMain(const QWindow& window);
    // Shows the window, raises it and asks the window manager to give it the focus.
    static void bringForward(QWindow& window);
};

// showMainWindow with the Qt face's windows.
void showMainWindow();

}  // namespace velmora
