#pragma once
// The app model as the program runs it: on the GUI thread's main queue, with the real link to
// the service, the systemd extension manager, the settings file, the VPN client's bus signal,
// the desktop's applications and browser, and the kernel's view of the physical network. The
// app's entry makes one, installs its QML face as the AppModel singleton and starts it once the
// event loop runs. The notifier, the prompt queue and the blocklist updater hook in through
// `services()` before start.

#include <memory>

#include "QuickAppModel.hpp"
#include "app/core/AppModel.hpp"

namespace velmora {

class DBusVPNStateSource;
class MainQueue;
class SettingsPreferenceStore;
class ServiceExtensionManager;
class XPCClient;

class DesktopAppModel {
  public:
    // After the QApplication; on the GUI thread.
    DesktopAppModel();
    ~DesktopAppModel();

    AppModel& core() { return *model_; }
    QuickAppModel& quick() { return *quick_; }
    SettingsPreferenceStore& preferences() { return *preferences_; }
    FilterLink& link();

  private:
    std::shared_ptr<MainQueue> mainQueue_;
    std::unique_ptr<SettingsPreferenceStore> preferences_;
    std::unique_ptr<XPCClient> link_;
    std::unique_ptr<ServiceExtensionManager> extensions_;
    std::unique_ptr<DBusVPNStateSource> vpnState_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<QuickAppModel> quick_;
};

}  // namespace velmora
