/*
 * Maps a rule's action to a word and a tone, and takes the text, fill and outline colours from
 * that one tone so they always belong together.
 */
#include "app/screens/apps-rules/RuleActionTag.hpp"

namespace velmora::screens {

Tone ruleActionTone(RuleAction action) {
    switch (action) {
        case RuleAction::allow:
            return Tone::secure;
        case RuleAction::ask:
            return Tone::warning;
        case RuleAction::block:
            return Tone::danger;
    }
    // Reached only by a value outside the three actions, which would also leave the tag's word
    // empty.
    return Tone::neutral;
}

RuleActionTagLook ruleActionTagLook(RuleAction action) {
    const Tone tone = ruleActionTone(action);
    std::string word;
    switch (action) {
        case RuleAction::allow:
            word = "ALLOW";
            break;
        case RuleAction::ask:
            word = "ASK";
            break;
        case RuleAction::block:
            word = "BLOCK";
            break;
    }
    return {word, tone, color(tone), tint(tone), outline(tone)};
}

}  // namespace velmora::screens
