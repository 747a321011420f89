#pragma once
// The look of the capsule that heads every rule row: the action's word in capitals, in the
// action's tone, on the tone's tint with an outline of the tone's mark colour.
#include <string>

#include "app/design/Tone.hpp"
#include "app/design/VLColor.hpp"
#include "model/RuleParts.hpp"

namespace velmora::screens {

struct RuleActionTagLook {
    std::string word;  // "ALLOW", "BLOCK" or "ASK"
    Tone tone = Tone::neutral;
    VLRgba text;    // the tone's colour (block: the lighter red)
    VLRgba fill;    // the tone's tint
    VLRgba stroke;  // the tone's mark colour at 0.3 (block: the deeper red)
};

// The frame every tag stands in, so the tags of consecutive rows form one column.
inline constexpr double kRuleActionTagFrameWidth = 58;
inline constexpr double kRuleActionTagHeight = 20;
inline constexpr double kRuleActionTagInset = 7;

Tone ruleActionTone(RuleAction action);
RuleActionTagLook ruleActionTagLook(RuleAction action);

}  // namespace velmora::screens
