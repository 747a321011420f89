#pragma once
// Everything the core is built from that is not its own: the dispatcher with its clock, the
// data directory of the stores, the list of connected apps and the platform layers under the
// identity resolver and the VPN monitor. The extension passes the real ones
// (systemDispatcher(), dataDirectory(), the Linux layers); tests pass the manual dispatcher, a
// temporary directory, a fake client list and the in-memory layers.

#include <memory>
#include <string>

#include "filter/core/AppClients.hpp"
#include "filter/stores/DataDirectory.hpp"
#include "platform/identity/AppBundle.hpp"
#include "platform/identity/CodeIdentity.hpp"
#include "platform/base/Dispatch.hpp"
#include "platform/network/NetworkServices.hpp"

namespace velmora {

struct CoreEnvironment {
    Dispatcher* dispatcher = nullptr;
    DataDirectory dataDirectory;
    AppClients* clients = nullptr;
    // The identity resolver's layers: code behind audit tokens, and application bundles.
    std::shared_ptr<CodeIdentitySource> codeIdentity;
    std::shared_ptr<AppBundleSource> bundles;
    // The VPN monitor's layers: dynamic store, interface addresses, path monitor.
    NetworkServices networkServices;
};

}  // namespace velmora
