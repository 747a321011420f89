/*
 * Checks the word, tone and colours that ruleActionTagLook gives for allow, ask and block.
 */
#include <gtest/gtest.h>

#include "app/screens/apps-rules/RuleActionTag.hpp"

namespace velmora::screens {
namespace {

struct TagCase {
    RuleAction action;
    const char* word;
    Tone tone;
    VLRgba text, fill, stroke;
};

TEST(RuleActionTag, EachActionHasItsWordToneAndColours) {
    // Allow and ask use one colour throughout, with the fill at 0.12 and the border at 0.3. Block
    // has its own text colour and a fill at 0.15.
    const TagCase cases[] = {
        {RuleAction::allow, "ALLOW", Tone::secure, VLRgba::fromHex(0xA3BE8C),
         VLRgba::fromHex(0xA3BE8C, 0.12), VLRgba::fromHex(0xA3BE8C, 0.3)},
        {RuleAction::ask, "ASK", Tone::warning, VLRgba::fromHex(0xEBCB8B),
         VLRgba::fromHex(0xEBCB8B, 0.12), VLRgba::fromHex(0xEBCB8B, 0.3)},
        // The block tag's text is the lighter red, its fill and border the deeper one.
        {RuleAction::block, "BLOCK", Tone::danger, VLRgba::fromHex(0xE5A0A6),
         VLRgba::fromHex(0xBF616A, 0.15), VLRgba::fromHex(0xBF616A, 0.3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const auto look = ruleActionTagLook(c.action);
        EXPECT_EQ(look.word, c.word);
        EXPECT_EQ(look.tone, c.tone);
        EXPECT_EQ(look.text, c.text);
        // Hex and opacity are compared separately, so that the opacity can use the floating-point
        // comparison, which allows for rounding.
        EXPECT_EQ(look.fill.hex, c.fill.hex);
        EXPECT_DOUBLE_EQ(look.fill.opacity, c.fill.opacity);
        EXPECT_EQ(look.stroke.hex, c.stroke.hex);
        EXPECT_DOUBLE_EQ(look.stroke.opacity, c.stroke.opacity);
    }
}

}  // namespace
}  // namespace velmora::screens
