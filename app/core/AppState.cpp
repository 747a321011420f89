/*
 * Builds the starting state, using one moment for both the policy and counters.
 */
#include "app/core/AppState.hpp"

namespace velmora {

AppState AppState::initial(Date now) {
    AppState state;
    state.policy = Policy::defaults();
    state.policy.modified = now;
    state.counters = Counters::freshDay(now);
    return state;
}

}  // namespace velmora
