// The theme carried down the item tree, as components read it.
#include <gtest/gtest.h>

#include "QuickHarness.hpp"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlProperty>

namespace velmora::test {
namespace {

// Reads the attached theme object afresh on each call, then one member of it by name. Without a
// theme object the result is an invalid QVariant, which converts to an empty string, 0 or false,
// so a missing theme shows up as a failed comparison with a non-empty value and not as a crash.
QVariant current(QObject* object, const char* member) {
    auto* theme = qmlProperty(object, "VLTheme.current").value<QObject*>();
    return theme ? theme->property(member) : QVariant();
}

// Nothing sets VLTheme here, so these are the defaults that the other tests fall back to.
TEST(QuickTheme, AnItemOutsideAnyThemedRootDrawsInGlassWithFrost) {
    auto item = create("Item {}");
    ASSERT_TRUE(item);
    EXPECT_EQ(current(item.get(), "style").toString(), "glass");
    EXPECT_EQ(current(item.get(), "accent").toString(), "frost");
    EXPECT_EQ(current(item.get(), "radiusPill").toDouble(), 999);
    EXPECT_EQ(current(item.get(), "radiusLg").toDouble(), 24);
}

// Style and accent are inherited separately. "inner" takes both from the window, two levels up,
// while "glassChild" takes its style from "glassBox" and its accent from the window, because
// "glassBox" sets only a style.
TEST(QuickTheme, WindowsAndSubtreesPassTheirThemeDown) {
    auto window = create(R"(
        Window {
            VLTheme.style: "signal"
            VLTheme.accent: "teal"
            Item {
                objectName: "outer"
                Item { objectName: "inner" }
                Item {
                    objectName: "glassBox"
                    VLTheme.style: "glass"
                    Item { objectName: "glassChild" }
                }
            }
        })");
    ASSERT_TRUE(window);
    auto* inner = window->findChild<QQuickItem*>("inner");
    auto* glassChild = window->findChild<QQuickItem*>("glassChild");
    ASSERT_TRUE(inner && glassChild);
    EXPECT_EQ(current(inner, "style").toString(), "signal");
    EXPECT_EQ(current(inner, "accent").toString(), "teal");
    EXPECT_EQ(current(inner, "radiusSm").toDouble(), 6);
    // A subtree overrides the style; the accent still comes from the window.
    EXPECT_EQ(current(glassChild, "style").toString(), "glass");
    EXPECT_EQ(current(glassChild, "accent").toString(), "teal");

    window->setProperty("visible", false);
    // An attached property has to be written through QQmlProperty with a context;
    // QObject::setProperty() would take the dotted name for a new dynamic property. "inner"
    // already exists at this point, so the checks below show that a later change at the window
    // reaches items created earlier.
    QQmlProperty(window.get(), "VLTheme.style", qmlContext(window.get())).write("glass");
    EXPECT_EQ(current(inner, "style").toString(), "glass");
    EXPECT_EQ(current(inner, "isGlass").toBool(), true);
}

// "neon" is no known style, and "Snow" differs only by its capital from the accent "snow" used
// further down, so names are matched by case. Both values are ignored and the child reads the
// defaults, glass and frost.
TEST(QuickTheme, UnknownPreferenceValuesCountAsNotSet) {
    auto window = create(R"(
        Window {
            VLTheme.style: "neon"
            VLTheme.accent: "Snow"
            Item { objectName: "child" }
        })");
    ASSERT_TRUE(window);
    auto* child = window->findChild<QQuickItem*>("child");
    EXPECT_EQ(current(child, "style").toString(), "glass");
    EXPECT_EQ(current(child, "accent").toString(), "frost");
}

// The card's padding shows which style it currently follows: with padding 10 its left padding is
// 10 under glass and 0 under signal. It starts below a root without a theme, hence with the glass
// value.
TEST(QuickTheme, AComponentFollowsItsNewParentAndStyleChanges) {
    auto root = create(R"(
        Item {
            Item { objectName: "glassSide"; VLTheme.style: "glass" }
            Item { objectName: "signalSide"; VLTheme.style: "signal" }
            VLCard { objectName: "card"; padding: 10 }
        })");
    ASSERT_TRUE(root);
    auto* card = root->findChild<QQuickItem*>("card");
    auto* signalSide = root->findChild<QQuickItem*>("signalSide");
    ASSERT_TRUE(card && signalSide);
    EXPECT_EQ(card->property("leftPadding").toDouble(), 10);
    // Only the visual parent changes; the QObject parent stays the root item. The theme must
    // therefore be looked up along the visual tree, and the card must update without being
    // recreated.
    card->setParentItem(signalSide);
    EXPECT_EQ(card->property("leftPadding").toDouble(), 0);
    EXPECT_DOUBLE_EQ(card->property("topPadding").toDouble(), 6);
    // The card is now below "signalSide", so changing the style there has to bring its left
    // padding back to 10.
    QQmlProperty(signalSide, "VLTheme.style", qmlContext(signalSide)).write("glass");
    EXPECT_EQ(card->property("leftPadding").toDouble(), 10);
}

// A popup is not an Item, and its content is shown in the window's overlay instead of at the place
// of declaration. The style must still arrive there from the window.
TEST(QuickTheme, PopupsTakeTheThemeOfTheirWindow) {
    auto window = create(R"(
        Window {
            width: 200; height: 200
            VLTheme.style: "signal"
            T.Popup {
                objectName: "popup"
                visible: true
                contentItem: Item { objectName: "popupContent" }
            }
        })");
    ASSERT_TRUE(window);
    // A Window starts hidden; it is shown and pending events are run so that the popup can open
    // and place its content before the theme is read.
    window->setProperty("visible", true);
    QCoreApplication::processEvents();
    auto* content = window->findChild<QQuickItem*>("popupContent");
    ASSERT_TRUE(content);
    EXPECT_EQ(current(content, "style").toString(), "signal");
}

// Members computed from style and accent must convert to plain QML types: colours, numbers,
// booleans and, for the label, an object with properties of its own. An alpha of 0 means that
// signal cards have no visible stroke.
TEST(QuickTheme, DerivedMembersReachQml) {
    auto item = create(R"(Item { VLTheme.style: "signal"; VLTheme.accent: "snow" })");
    ASSERT_TRUE(item);
    EXPECT_TRUE(sameColour(current(item.get(), "accentColor").value<QColor>(), QColor("#ECEFF4")));
    EXPECT_TRUE(sameColour(current(item.get(), "cardFill").value<QColor>(), QColor("#2E3440")));
    EXPECT_EQ(current(item.get(), "cardStroke").value<QColor>().alpha(), 0);
    EXPECT_EQ(current(item.get(), "hasPulse").toBool(), false);
    EXPECT_EQ(current(item.get(), "stateAnimationDuration").toInt(), 250);
    EXPECT_EQ(current(item.get(), "radiusTabBar").toDouble(), 0);
    auto* label = current(item.get(), "label").value<QObject*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("name").toString(), "monoLabel");
}

}  // namespace
}  // namespace velmora::test
