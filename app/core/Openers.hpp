#pragma once
// The two routines that bring the user to a place: the main window, and the step where the
// system is asked to allow the firewall. The app lives in the tray and keeps running without a
// window, so everything that needs the main window goes through showMainWindow. Main thread only.

#include <functional>

namespace velmora {

class ExtensionManager;

// The app-wide slot the main window fills each time it is shown with a routine that opens, or
// brings forward, that window. Empty until the main window has appeared once.
std::function<void()>& mainWindowOpener();

// What the desktop offers for windows (the Qt face implements it).
class DesktopWindows {
  public:
    virtual ~DesktopWindows() = default;
    // Brings the application to the front, ahead of other programs.
    virtual void activateApp() = 0;
    // Makes the first window that can be a main window the key window, in front; false when
    // there is none.
    virtual bool bringForwardFirstMainWindow() = 0;
};

// The opener when the slot holds one, else the first window that can be main; never makes a
// window.
void showMainWindow(DesktopWindows& windows);

// On Linux the system's authentication dialog takes the place of the settings page: the
// service's activation is submitted again, which brings the dialog back.
void openSystemSettings(ExtensionManager& manager);

}  // namespace velmora
