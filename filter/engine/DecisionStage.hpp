#pragma once
// The step of the decision engine that decided a flow. The case names are stored with every
// connection record and history row, so they are part of the stored format.

#include "model/Reflection.hpp"

namespace velmora {

// In the order in which the steps run (identityChanged stands in for both rule steps).
VELMORA_ENUM(DecisionStage, essential, lockdown, killSwitch, profile, dnsBypass, paused,
             temporaryRule, identityChanged, rule, appleTrust, newApp)

}  // namespace velmora
