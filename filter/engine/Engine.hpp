#pragma once
// The decision engine: the facts of one new flow and the state of the world in, allow, block or
// ask out, with the step that decided and the explanation shown to the user. Pure: it reads no
// clock, file or global state beyond its arguments and the static tables.

#include "filter/engine/EngineTypes.hpp"
#include "filter/engine/PreparedPolicy.hpp"

namespace velmora {

// Decides a flow by the steps in order, scanning `context.policy.rules` once.
Decision decide(const FlowFacts& facts, const EngineContext& context);

// The same decision, with the rules taken from `prepared`, which must have been made from
// `context.policy.rules` (a prepared policy of another rule count is ignored and the rules are
// scanned). Use this on every flow and prepare again when the effective policy changes.
Decision decide(const FlowFacts& facts, const EngineContext& context,
                const PreparedPolicy& prepared);

}  // namespace velmora
