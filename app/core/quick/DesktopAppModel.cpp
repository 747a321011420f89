/*
 * Builds the desktop services, lends them to the app model as plain pointers and wraps that model
 * for QML. This object keeps ownership, so the services must outlive the model.
 */
#include "DesktopAppModel.hpp"

#include "DBusVPNStateSource.hpp"
#include "DesktopServices.hpp"
#include "LinuxExtensionManager.hpp"
#include "MainQueue.hpp"
#include "SettingsPreferenceStore.hpp"
#include "app/core/XPCClient.hpp"

namespace velmora {

// Members are built in declaration order: the queue comes first because the link and the extension
// manager are given it.
DesktopAppModel::DesktopAppModel()
    : mainQueue_(MainQueue::create()),
      preferences_(std::make_unique<SettingsPreferenceStore>()),
      link_(std::make_unique<XPCClient>(mainQueue_)),
      extensions_(makeLinuxExtensionManager(*mainQueue_)),
      vpnState_(std::make_unique<DBusVPNStateSource>()) {
    const InstallLocation location = linuxInstallLocation();
    AppModelServices s;
    s.mainQueue = mainQueue_.get();
    s.clock = &systemClock();
    s.link = link_.get();
    s.extensions = extensions_.get();
    s.preferences = preferences_.get();
    s.vpnState = vpnState_.get();
    s.currentNetwork = [] { return currentPhysicalNetwork(); };
    s.runsFromInstallLocation = location.runsFromInstallPrefix();
    s.installPrefix = location.installPrefix;
    s.findApplication = findDesktopApplication;
    s.openApplication = openDesktopApplication;
    s.openURL = openWebPage;
    model_ = std::make_unique<AppModel>(std::move(s));
    quick_ = std::make_unique<QuickAppModel>(*model_);
}

DesktopAppModel::~DesktopAppModel() {
    // The QML face was built on a reference to the model, so it goes first.
    quick_.reset();
    model_.reset();  // before the services it was given
}

FilterLink& DesktopAppModel::link() { return *link_; }

}  // namespace velmora
