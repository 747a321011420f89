/*
 * Turns an action's case name into a map of plain Qt values, so QML can draw the tag without
 * knowing the C++ look type.
 */
#include "RuleLooks.hpp"

#include "app/design/quick/QtValues.hpp"
#include "app/screens/apps-rules/RuleActionTag.hpp"

namespace velmora::screens {

QVariantMap RuleLooks::actionTag(const QString& action) const {
    const auto parsed = fromString<RuleAction>(toStd(action));
    const RuleActionTagLook look = ruleActionTagLook(parsed.value_or(RuleAction::block));
    // QML finds these entries by name, so a renamed key reads as undefined there.
    return {{"word", toQString(look.word)},
            {"tone", toQString(caseName(look.tone))},
            {"text", toQColor(look.text)},
            {"fill", toQColor(look.fill)},
            {"stroke", toQColor(look.stroke)},
            {"frameWidth", kRuleActionTagFrameWidth},
            {"height", kRuleActionTagHeight},
            {"inset", kRuleActionTagInset}};
}

}  // namespace velmora::screens
