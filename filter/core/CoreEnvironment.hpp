#pragma once
// Everything the core is built from that is not its own: the dispatcher with its clock, the
// data directory of the stores, the list of connected apps and the platform layers under the
// identity resolver and the VPN monitor. The extension passes the real ones; tests pass the
// manual dispatcher, a temporary directory, a fake client list and the in-memory layers.

#include <memory>
#include <string>

#include "filter/core/AppClients.hpp"
#include "filter/engine/DataDirectory.hpp"
#include "platform/CodeIdentity.hpp"
#include "platform/Dispatch.hpp"

namespace velmora {

struct CoreEnvironment {
    Dispatcher* dispatcher = nullptr;
    DataDirectory dataDirectory;
    AppClients* clients = nullptr;
    // Facts about the code behind audit tokens, for the identity resolver.
    CodeIdentitySource* codeIdentity = nullptr;
};

}  // namespace velmora
