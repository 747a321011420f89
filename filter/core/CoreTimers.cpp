// The end of construction: the VPN monitor's change callback, the maintenance and push timers
// and the start-up log line.

#include "filter/core/FirewallCore.hpp"

namespace velmora {

void FirewallCore::startUp() {}

}  // namespace velmora
