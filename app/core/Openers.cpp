/*
 * Holds one process-wide window opener that callers assign through the returned reference; while
 * it is empty, showMainWindow falls back to bringing an existing main window forward.
 */
#include "app/core/Openers.hpp"

#include "app/core/ExtensionManager.hpp"

namespace velmora {

std::function<void()>& mainWindowOpener() {
    static std::function<void()> opener;
    return opener;
}

void showMainWindow(DesktopWindows& windows) {
    windows.activateApp();
    if (auto& opener = mainWindowOpener()) {
        opener();
        return;
    }
    windows.bringForwardFirstMainWindow();
}

void openSystemSettings(ExtensionManager& manager) {
    manager.activate(true);
}

}  // namespace velmora
