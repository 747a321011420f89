// VPN state evaluation from the interfaces, the maker's component flows and the app's hint.

#include "filter/core/FirewallCore.hpp"

namespace velmora {

// Lock held. The evidence and timings of the VPN state are worked out here; until they are,
// the state stays as it was.
void FirewallCore::evaluateVPN() {}

}  // namespace velmora
