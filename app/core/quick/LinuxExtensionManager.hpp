#pragma once
// The extension manager of the app on Linux: the systemd unit on the system bus, the service's
// configuration file, and the install-prefix check of this copy of the app. A development run
// (VELMORA_RUNTIME_DIR set, the service started by hand) has no unit: its requests finish at
// once, and the configuration file is the one in that runtime directory.

#include <memory>

#include "app/core/InstallLocation.hpp"
#include "app/core/ServiceExtensionManager.hpp"

namespace velmora {

// This executable's place, the install prefix and, for a development build, its build tree,
// all with their links resolved.
InstallLocation linuxInstallLocation();

// Statuses and results are delivered through `mainQueue`, which runs on the GUI thread (where
// the bus and the helper report too).
std::unique_ptr<ServiceExtensionManager> makeLinuxExtensionManager(Queue& mainQueue);

}  // namespace velmora
