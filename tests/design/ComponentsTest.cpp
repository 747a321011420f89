// The shared components, loaded offscreen in both styles: what they show and what they do.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QQmlContext>
#include <QQmlProperty>
#include <QTest>
#include <cmath>

#include "QuickHarness.hpp"

namespace velmora::test {
namespace {

// Reads a QML property by name at run time. A name the object doesn't have gives an invalid QColor
// rather than an error, so a typo shows up as a failed colour check.
QColor colourOf(QObject* object, const char* name) {
    return object->property(name).value<QColor>();
}
// Returns the font as it was requested: family() on it is the family asked for, whether or not the
// platform could resolve it.
QFont fontOf(QObject* object) {
    return object->property("font").value<QFont>();
}
// A font's size in pixels, also when it was given in (fractional) points.
double pixelsOf(const QFont& font) {
    // pixelSize() is -1 for a font sized in points, so a positive value can be used as it is.
    if (font.pixelSize() > 0) return font.pixelSize();
    // A point is 1/72 inch, so pixels are points times dpi / 72: 15 points at 96 dpi give 20
    // pixels.
    return font.pointSizeF() * qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()) / 72.0;
}
// Accessible.name is an attached property, which plain QObject::property() can't resolve from its
// dotted name; hence qmlProperty.
std::string a11yName(QObject* object) {
    return qmlProperty(object, "Accessible.name").toString().toStdString();
}
std::string text(QObject* object, const char* name) {
    QVariant v = object->property(name);
    // A QML var property can arrive wrapped in a QJSValue. It is unwrapped first so that
    // toString() works on the value inside, as needed for chosen and selection in the segmented
    // tests.
    if (v.canConvert<QJSValue>()) v = v.value<QJSValue>().toVariant();
    return v.toString().toStdString();
}

// Puts the body inside an Item that carries the theme style, which the components below it pick
// up. That Item is the root the tests receive, so root->childItems().first() is the first element
// of the body. The style is pasted between QML quotes without escaping and has to be a plain word.
QByteArray styled(const char* style, const QByteArray& body) {
    return QByteArray("Item { width: 400; height: 300; VLTheme.style: \"") + style + "\"\n" + body +
           "\n}";
}

// Loads the same three cards in both styles and compares their sizes, so that a difference can
// only come from the style, the padding or the hero flag.
TEST(Card, GlassIsAPaddedPanelAndSignalABandUnderARule) {
    Stage stage(400, 300);
    for (const char* style : {"glass", "signal"}) {
        // The same checks run once per style; the trace names the style in a failure message.
        SCOPED_TRACE(style);
        auto* root = stage.load(styled(style, R"(
            VLCard { objectName: "card"; padding: 20; Item { implicitWidth: 100; implicitHeight: 50 } }
            VLCard { objectName: "hero"; padding: 20; hero: true; Item { implicitWidth: 100; implicitHeight: 50 } }
            VLCard { objectName: "tight"; padding: 0; Item { implicitWidth: 100; implicitHeight: 50 } })"));
        // A failed load ends the whole test here, before find() is handed a null root.
        ASSERT_TRUE(root);
        auto* card = find(root, "card");
        // Wrapped in a QByteArray because == on two const char* would compare addresses, not
        // characters.
        const bool glass = QByteArray(style) == "glass";
        // Glass adds the padding on both sides, 100 + 2 × 20 = 140; signal adds nothing to the
        // width.
        EXPECT_DOUBLE_EQ(card->implicitWidth(), glass ? 140 : 100);
        // Glass gives 50 + 2 × 20 = 90. Signal adds 24 to the content height, not the 40 that a
        // padding of 20 would make.
        EXPECT_DOUBLE_EQ(card->implicitHeight(), glass ? 90 : 74);
        EXPECT_EQ(find(card, "cardRule")->isVisible(), !glass);
        // With padding 0 the height is that of the content in both styles, so signal's 24 extra
        // points vanish too.
        EXPECT_DOUBLE_EQ(find(root, "tight")->implicitHeight(), 50);
        // The hero flag must not change the height in either style.
        EXPECT_EQ(find(root, "hero")->implicitHeight(), card->implicitHeight());
    }
}

// Checks the three heading components in both styles: the fonts differ by style, while the two
// text colours checked stay the same.
TEST(Headings, SectionLabelCardTitleAndPageTitle) {
    Stage stage(400, 300);
    for (const char* style : {"glass", "signal"}) {
        SCOPED_TRACE(style);
        const bool glass = QByteArray(style) == "glass";
        auto* root = stage.load(styled(style, R"(
            SectionLabel { objectName: "label"; text: "Recent Apps" }
            CardTitle { objectName: "plain"; text: "Traffic" }
            CardTitle { objectName: "empty"; text: "Traffic"; trailing: "" }
            PageTitle { objectName: "page"; text: "Overview" })"));
        ASSERT_TRUE(root);
        auto* label = find(root, "label");
        // The text is given in mixed case; the capitals are a property of the font, not of the
        // string.
        EXPECT_EQ(fontOf(label).capitalization(), QFont::AllUppercase);
        // QFont keeps letter spacing in steps of 1/64. 0.9 falls between 57/64 (0.891) and 58/64
        // (0.906), so one step of tolerance is needed.
        EXPECT_NEAR(fontOf(label).letterSpacing(), glass ? 0.5 : 0.9, 1.0 / 64);
        EXPECT_EQ(fontOf(label).family(), glass ? "Inter" : "JetBrains Mono");
        EXPECT_TRUE(sameColour(colourOf(label, "color"), QColor("#B8C0CE")));
        // Leaving trailing unset hides the trailing item, while setting it to an empty string
        // keeps it visible. The two are different states, and code that tests trailing for truth
        // would merge them.
        EXPECT_FALSE(find(find(root, "plain"), "cardTitleTrailing")->isVisible());
        EXPECT_TRUE(find(find(root, "empty"), "cardTitleTrailing")->isVisible());
        auto* page = find(root, "page");
        EXPECT_EQ(fontOf(page).pixelSize(), glass ? 32 : 22);
        EXPECT_EQ(fontOf(page).weight(), glass ? QFont::ExtraBold : QFont::Bold);
        EXPECT_TRUE(sameColour(colourOf(page, "color"), QColor("#ECEFF4")));
    }
}

// Walks the buttons through rest, hover and press in that order. Each step builds on where the
// previous one left the pointer, so the steps can't be swapped freely.
TEST(Buttons, FillsPaddingAndDimming) {
    Stage stage(400, 200);
    auto* root = stage.load(styled("signal", R"(
        Column {
            VLPrimaryButton { objectName: "primary"; text: "Allow" }
            VLSecondaryButton { objectName: "secondary"; text: "Later" }
            VLLinkButton { objectName: "link"; text: "Review"; enabled: false }
            VLPrimaryButton { objectName: "off"; text: "Allow"; enabled: false }
        })"));
    ASSERT_TRUE(root);
    auto* primary = find(root, "primary");
    auto* secondary = find(root, "secondary");
    EXPECT_GE(primary->implicitHeight(), 34);
    EXPECT_DOUBLE_EQ(primary->property("leftPadding").toDouble(), 16);
    EXPECT_DOUBLE_EQ(secondary->property("leftPadding").toDouble(), 14);
    // Parks the pointer in the bottom right corner of the 400 × 200 stage, away from the column,
    // so that no button is hovered when the resting fills are read.
    QTest::mouseMove(&stage.window(), QPoint(390, 190));
    // Lets pending pointer events be delivered before the fills are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sameColour(colourOf(primary, "fill"), QColor("#5577A0")));
    // At rest the secondary button has a fully transparent fill, so its alpha is the part worth
    // checking.
    EXPECT_EQ(colourOf(secondary, "fill").alpha(), 0);

    // Under the pointer, then pressed: pressed wins over hover.
    QTest::mouseMove(&stage.window(), primary->mapToScene(QPointF(10, 10)).toPoint());
    QCoreApplication::processEvents();
    EXPECT_TRUE(sameColour(colourOf(primary, "fill"), QColor("#4F7099")));
    // The pressed state is set directly while the pointer stays over the button, so hover and
    // press hold at the same time.
    primary->setProperty("down", true);
    EXPECT_TRUE(sameColour(colourOf(primary, "fill"), QColor("#4C6C94")));
    secondary->setProperty("down", true);
    // Alpha runs from 0 to 255 here, so an opacity of 0.6 reads as 0.6 × 255 = 153.
    EXPECT_EQ(colourOf(secondary, "fill").alpha(), qRound(0.6 * 255));

    EXPECT_DOUBLE_EQ(find(root, "off")->opacity(), 0.45);
    // A disabled link button keeps full opacity, unlike the disabled primary button above with its
    // 0.45.
    EXPECT_DOUBLE_EQ(find(root, "link")->opacity(), 1.0);
    auto* link = find(root, "link");
    EXPECT_TRUE(sameColour(colourOf(link, "labelColor"), QColor("#88C0D0")));
    // The background is an item held in a property of the control, so it is fetched from there and
    // not searched for by objectName.
    auto* background = primary->property("background").value<QQuickItem*>();
    EXPECT_DOUBLE_EQ(background->property("radius").toDouble(), 6);
}

// Compares two chips that differ only in tinted, then two verdict chips that work out label, tone
// and tint from the verdict.
TEST(StatusChip, UntintedGreyTintedInTheTone) {
    Stage stage(400, 100);
    auto* root = stage.load(styled("signal", R"(
        Row {
            StatusChip { objectName: "grey"; label: "Blocked"; tone: "danger" }
            StatusChip { objectName: "red"; label: "Blocked"; tone: "danger"; tinted: true }
            VerdictChip { objectName: "waiting"; verdict: "pending" }
            VerdictChip { objectName: "allowed"; verdict: "allowed" }
        })"));
    ASSERT_TRUE(root);
    auto* grey = find(root, "grey");
    auto* red = find(root, "red");
    EXPECT_DOUBLE_EQ(grey->implicitHeight(), 26);
    EXPECT_TRUE(sameColour(colourOf(find(grey, "chipDot"), "color"), QColor("#BF616A")));
    // Without tinted the tone shows in the dot; the label stays grey and in Inter.
    EXPECT_TRUE(sameColour(colourOf(find(grey, "chipLabel"), "color"), QColor("#D8DEE9")));
    EXPECT_EQ(fontOf(find(grey, "chipLabel")).family(), "Inter");
    // With tinted the label takes a lighter red than the dot of the grey chip, and switches to the
    // mono font.
    EXPECT_TRUE(sameColour(colourOf(find(red, "chipLabel"), "color"), QColor("#E5A0A6")));
    EXPECT_EQ(fontOf(find(red, "chipLabel")).family(), "JetBrains Mono");
    auto* capsule = find(red, "chipCapsule");
    // border is itself an object with its own color, so it takes two property reads to reach the
    // stroke. Its opacity of 0.3 is compared on the 0 to 255 scale.
    EXPECT_EQ(
        capsule->property("border").value<QObject*>()->property("color").value<QColor>().alpha(),
        qRound(0.3 * 255));
    // The verdict "pending" is the only thing set on this chip, so the label, the tone and the
    // tint all have to be derived from it.
    EXPECT_EQ(text(find(root, "waiting"), "label"), "Waiting");
    EXPECT_EQ(text(find(root, "waiting"), "tone"), "warning");
    EXPECT_TRUE(find(root, "waiting")->property("tinted").toBool());
    // An allowed verdict stays untinted, so the tint sets the waiting chip apart from it.
    EXPECT_FALSE(find(root, "allowed")->property("tinted").toBool());
}

// Covers one banner with both functions, one with a label but no function, and one with a long
// message. The functions reach the counters through parent, which is the Column around the
// banners; moving a banner into another container would break that.
TEST(StateBanner, ButtonsNeedTheirFunctionsAndCallThem) {
    Stage stage(500, 400);
    auto* root = stage.load(styled("glass", R"(
        Column {
            width: 480
            property int actions: 0
            property int dismissals: 0
            StateBanner { objectName: "full"; width: 480; tone: "secure"; title: "All good"
                message: "Protection is on."; actionLabel: "Review"
                action: function() { parent.actions++ }
                dismissAction: function() { parent.dismissals++ } }
            StateBanner { objectName: "labelOnly"; width: 480; tone: "danger"; title: "Off"
                message: "x"; actionLabel: "Turn on" }
            StateBanner { objectName: "long"; width: 480; tone: "warning"; title: "Paused"
                message: "A long explanation that goes on and on so that it has to wrap onto more than one line of the banner, and then some more words." }
        })"));
    ASSERT_TRUE(root);
    auto* full = find(root, "full");
    auto* labelOnly = find(root, "labelOnly");
    EXPECT_TRUE(find(full, "bannerAction")->isVisible());
    EXPECT_TRUE(find(full, "bannerDismiss")->isVisible());
    // An actionLabel alone is not enough: without an action function there is nothing to call, so
    // the button stays hidden.
    EXPECT_FALSE(find(labelOnly, "bannerAction")->isVisible());
    EXPECT_FALSE(find(labelOnly, "bannerDismiss")->isVisible());
    // No icon is set in the snippet; it follows from the tone, here secure for a check and danger
    // for an alert.
    EXPECT_EQ(text(find(full, "bannerIcon"), "icon"), "check");
    EXPECT_EQ(text(find(labelOnly, "bannerIcon"), "icon"), "alert");
    // Both banners are 480 wide and show no buttons, so the extra height comes from the message
    // wrapping.
    EXPECT_GT(find(root, "long")->implicitHeight(), labelOnly->implicitHeight());
    stage.clickAt(find(full, "bannerAction"));
    stage.clickAt(find(full, "bannerDismiss"));
    // The counters sit on the Column, the first child of the root. Exactly 1 in each shows that
    // each button called its own function once and not the other's.
    EXPECT_EQ(root->childItems().first()->property("actions").toInt(), 1);
    EXPECT_EQ(root->childItems().first()->property("dismissals").toInt(), 1);
    EXPECT_EQ(a11yName(find(full, "bannerDismiss")), "Dismiss");
}

// The owner keeps the chosen value: a click emits activated, the handler writes chosen, and the
// selection binding brings the new value back to the control.
TEST(Segmented, ClicksReportTheValueAndEqualValuesHighlightTogether) {
    Stage stage(500, 200);
    auto* root = stage.load(styled("glass", R"(
        Column {
            property var chosen: "x"
            property int reports: 0
            VLSegmented { objectName: "seg"; selection: parent.chosen
                options: [ { value: "all", title: "All" }, { value: "blocked", title: "Blocked" },
                           { value: "blocked", title: "Denied" } ]
                onActivated: (v) => { parent.chosen = v; parent.reports++ } }
            VLSegmented { objectName: "empty"; options: [] }
            VLSegmented { objectName: "mono"; mono: true; selection: 1
                options: [ { value: 1, title: "Once" } ] }
        })"));
    ASSERT_TRUE(root);
    QQuickItem* column = root->childItems().first();
    auto* seg = find(root, "seg");
    // chosen starts as "x", which matches no option, so no segment may be highlighted.
    for (const char* name : {"segment0", "segment1", "segment2"})
        EXPECT_FALSE(find(seg, name)->property("selected").toBool());
    stage.clickAt(find(seg, "segment1"));
    EXPECT_EQ(text(column, "chosen"), "blocked");
    // The control's selection has followed the owner's property through the binding.
    EXPECT_EQ(text(seg, "selection"), "blocked");
    EXPECT_TRUE(find(seg, "segment1")->property("selected").toBool());
    // Segments 1 and 2 share the value "blocked". The highlight goes by value, not by index, so
    // both are selected after a click on one of them.
    EXPECT_TRUE(find(seg, "segment2")->property("selected").toBool());
    EXPECT_FALSE(find(seg, "segment0")->property("selected").toBool());
    // Clicking the selected segment reports it again.
    stage.clickAt(find(seg, "segment1"));
    // Two clicks, two reports: a click on a segment that is already selected isn't filtered out.
    EXPECT_EQ(column->property("reports").toInt(), 2);
    EXPECT_DOUBLE_EQ(find(seg, "segment0")->implicitHeight(), 20);
    // The control adds 6 points around its segments: 20 + 6 = 26.
    EXPECT_DOUBLE_EQ(seg->implicitHeight(), 26);

    auto* empty = find(root, "empty");
    // With no options just those 6 points remain, in both directions; the size doesn't collapse to
    // 0.
    EXPECT_DOUBLE_EQ(empty->implicitWidth(), 6);
    EXPECT_DOUBLE_EQ(empty->implicitHeight(), 6);
    // mono: true switches the look on although the theme here is glass.
    EXPECT_TRUE(find(find(root, "mono"), "segment0")->property("monoLook").toBool());
}

// The control never writes its selection: the owner's binding survives a click and keeps
// moving the highlight, also when the owner refuses the choice.
TEST(Segmented, TheOwnersBindingSurvivesAClick) {
    Stage stage(500, 120);
    auto* root = stage.load(styled("signal", R"(
        Item {
            property string mode: "once"
            VLSegmented { objectName: "seg"; selection: parent.mode
                options: [ { value: "once", title: "Once" }, { value: "always", title: "Always" } ] }
        })"));
    ASSERT_TRUE(root);
    QQuickItem* owner = root->childItems().first();
    auto* seg = find(root, "seg");
    // There is no onActivated handler in this snippet, which is how the owner refuses the choice:
    // mode stays "once".
    stage.clickAt(find(seg, "segment1"));
    EXPECT_EQ(text(seg, "selection"), "once");
    EXPECT_TRUE(find(seg, "segment0")->property("selected").toBool());
    // Had the click written selection inside the control, it would have replaced the binding to
    // parent.mode, and this change would no longer arrive.
    owner->setProperty("mode", "always");
    EXPECT_EQ(text(seg, "selection"), "always");
    EXPECT_TRUE(find(seg, "segment1")->property("selected").toBool());
    // Space on a focused segment chooses it like a click.
    find(seg, "segment0")->forceActiveFocus(Qt::TabFocusReason);
    // The signal is declared in QML, so there is no C++ member to point to and the spy takes it by
    // its string signature. The spy must exist before the key press or it misses the signal.
    QSignalSpy activated(seg, SIGNAL(activated(QVariant)));
    QTest::keyClick(&stage.window(), Qt::Key_Space);
    ASSERT_EQ(activated.size(), 1);
    // selection is "always" by now, so "once" has to come from the focused segment and not from
    // the current selection.
    EXPECT_EQ(activated.first().first().toString(), "once");
}

// The hint and the clear button take turns at the end of the field: the hint shows while the field
// is empty, the clear button once there is text.
TEST(SearchField, TrailingElementClearAndFocus) {
    Stage stage(400, 120);
    auto* root = stage.load(styled("signal", R"(
        Column {
            VLSearchField { objectName: "plain"; width: 300; prompt: "Search apps" }
            VLSearchField { objectName: "hinted"; width: 300; prompt: "Search"; shortcutHint: "⌘F" }
        })"));
    ASSERT_TRUE(root);
    auto* plain = find(root, "plain");
    auto* hinted = find(root, "hinted");
    EXPECT_FALSE(find(plain, "searchClear")->isVisible());
    // No shortcutHint was given, so an empty field shows neither of the two.
    EXPECT_FALSE(find(plain, "searchHint")->isVisible());
    EXPECT_TRUE(find(hinted, "searchHint")->isVisible());
    // Sets the text from outside; the trailing element has to react to that just as it would to
    // typing.
    hinted->setProperty("text", "zoom");
    EXPECT_TRUE(find(hinted, "searchClear")->isVisible());
    EXPECT_FALSE(find(hinted, "searchHint")->isVisible());
    stage.clickAt(find(hinted, "searchClear"));
    EXPECT_EQ(text(hinted, "text"), "");
    // Clearing the text brings the hint back, so the swap works in both directions.
    EXPECT_TRUE(find(hinted, "searchHint")->isVisible());
    EXPECT_DOUBLE_EQ(plain->implicitHeight(), 36);

    // Writing fieldFocus has to move the focus to the inner input; otherwise the keys below would
    // not reach it.
    plain->setProperty("fieldFocus", true);
    EXPECT_TRUE(find(plain, "searchInput")->hasActiveFocus());
    // The keys go to the window, which passes them to the item with active focus.
    for (char key : {'d', 'n', 's'}) QTest::keyClick(&stage.window(), key);
    EXPECT_EQ(text(plain, "text"), "dns");
}

TEST(DataList, RowsTonesAndTheTwoLineCut) {
    Stage stage(400, 300);
    auto* root = stage.load(styled("glass", R"(
        Column {
            DataList { objectName: "none"; width: 360 }
            DataList { objectName: "list"; width: 360
                rows: [ { label: "Address", value: "10.0.0.1" },
                        { label: "State", value: "Blocked", tone: "danger" },
                        { label: "Note", value: "quiet", tone: "neutral" },
                        { label: "Path", value: "/a/very/long/path/that/wraps/around/and/around/and/around/the/list/until/it/has/to/be/cut/after/the/second/line/of/text" } ] }
        })"));
    ASSERT_TRUE(root);
    // A list without rows still has a height of 1, not 0.
    EXPECT_DOUBLE_EQ(find(root, "none")->height(), 1);
    auto* list = find(root, "list");
    // The checks below index these items by row, so they rely on findAll returning them in row
    // order.
    const QList<QQuickItem*> values = findAll(list, "dataValue");
    ASSERT_EQ(values.size(), 4);
    EXPECT_TRUE(sameColour(colourOf(values[0], "color"), QColor("#ECEFF4")));
    EXPECT_TRUE(sameColour(colourOf(values[1], "color"), QColor("#E5A0A6")));
    // A row marked "neutral" is dimmer than a row without a tone (#ECEFF4 above), so leaving the
    // tone out isn't the same as neutral.
    EXPECT_TRUE(sameColour(colourOf(values[2], "color"), QColor("#B8C0CE")));
    // Cut after the second line with an ellipsis; the whole value is there while selecting.
    const QString cut = values[3]->property("text").toString();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_EQ(values[3]->property("lineCount").toInt(), 2);
    // The height has to match the component's own measure of two lines; the tolerance is there for
    // fractional rounding.
    EXPECT_NEAR(values[3]->height(), values[3]->property("twoLines").toDouble(), 0.01);
    // A value that fits is left as it is, with no ellipsis.
    EXPECT_EQ(values[0]->property("text").toString(), "10.0.0.1");
    // Focus swaps the shortened text for the full one. Without the swap a selection could reach
    // only the part before the ellipsis.
    values[3]->forceActiveFocus();
    EXPECT_EQ(values[3]->property("text").toString(),
              values[3]->property("fullText").toString());
    // The value's parent is its row, which keeps a minimum height of 38 even for one short line.
    EXPECT_GE(values[0]->parentItem()->height(), 38);
}

// Takes one orb through its states in glass, then switches the theme on the live object and
// continues in signal, so later checks depend on the state set earlier.
TEST(ShieldOrb, StatesGlowBadgeAndAnnouncement) {
    Stage stage(300, 300);
    auto* root = stage.load(styled("glass", R"(
        ShieldOrb { objectName: "orb"; size: 120; reduceMotion: true
            property int clicks: 0
            action: function() { clicks++ } })"));
    ASSERT_TRUE(root);
    auto* orb = find(root, "orb");
    // The parts scale with size, here 120: the frame is 1.1 × 120 = 132, the disc 0.78 × 120 =
    // 93.6, the shield 0.32 × 120 = 38.4 and the badge 0.11 × 120 = 13.2.
    EXPECT_DOUBLE_EQ(orb->implicitWidth(), 132);
    // Fractions such as 0.78 have no exact binary form, hence a tiny tolerance in place of an
    // exact comparison.
    EXPECT_NEAR(find(orb, "orbDisc")->width(), 93.6, 1e-9);
    EXPECT_NEAR(find(orb, "orbShield")->width(), 38.4, 1e-9);
    EXPECT_NEAR(find(orb, "orbBadge")->width(), 13.2, 1e-9);
    EXPECT_TRUE(find(orb, "orbGlow")->isVisible());
    // No firewallState was set, so this is the announcement for the default state.
    EXPECT_EQ(a11yName(orb), "Protected");

    orb->setProperty("firewallState", "off");
    EXPECT_FALSE(find(orb, "orbGlow")->isVisible());
    EXPECT_FALSE(find(orb, "orbBadge")->isVisible());
    EXPECT_TRUE(sameColour(colourOf(find(orb, "orbShield"), "color"), QColor("#8792A5")));
    // 0.22 × 255 = 56.1, so the expected alpha is 56.
    EXPECT_EQ(colourOf(orb, "shownColor").alpha(), qRound(0.22 * 255));
    EXPECT_EQ(a11yName(orb), "Firewall off");
    orb->setProperty("actionLabel", "Turn the firewall on");
    // A set actionLabel takes the place of the state in the announced name.
    EXPECT_EQ(a11yName(orb), "Turn the firewall on");

    stage.clickAt(orb);
    EXPECT_EQ(orb->property("clicks").toInt(), 1);
    // The frame is 132 wide, so its centre is at 66 and its radius is 66. The point (2, 2) is
    // about 90 away from the centre, well outside the circle, though still inside the square.
    stage.clickAt(orb, QPointF(2, 2));  // a corner of the frame lies outside the circle
    EXPECT_EQ(orb->property("clicks").toInt(), 1);

    // VLTheme.style is an attached property. The QML context is needed to resolve the name
    // VLTheme; setProperty() would merely add an unrelated dynamic property to the root.
    QQmlProperty(root, "VLTheme.style", qmlContext(root)).write("signal");
    // The state is still "off", so this colour differs from the faint one read in glass because of
    // the style alone.
    EXPECT_TRUE(sameColour(colourOf(orb, "shownColor"), QColor("#EBCB8B")));
    orb->setProperty("firewallState", "notRunning");
    EXPECT_TRUE(sameColour(colourOf(orb, "shownColor"), QColor("#E5A0A6")));
    EXPECT_EQ(find(orb, "orbBadge")->property("visible").toBool(), true);
}

// Compares four tiles in both styles: tone decides the figure's font, the primary flag its colour
// in signal, and the style whether a panel or a rule is drawn.
TEST(StatTile, FigureFollowsToneAndPrimary) {
    Stage stage(400, 300);
    for (const char* style : {"glass", "signal"}) {
        SCOPED_TRACE(style);
        const bool glass = QByteArray(style) == "glass";
        auto* root = stage.load(styled(style, R"(
            Column {
                StatTile { objectName: "danger"; label: "Blocked"; value: "12"; tone: "danger" }
                StatTile { objectName: "neutral"; label: "Blocked"; value: "12"; tone: "neutral" }
                StatTile { objectName: "primary"; label: "Allowed"; value: "1,204"; primary: true; unit: "today" }
                StatTile { objectName: "warning"; label: "Ask"; value: "3"; tone: "warning" }
            })"));
        ASSERT_TRUE(root);
        // The inner items have the same objectName in each tile, so the tile is found first and
        // the figure inside it.
        auto* danger = find(find(root, "danger"), "tileFigure");
        EXPECT_EQ(fontOf(danger).family(), "Inter");
        EXPECT_EQ(fontOf(danger).pixelSize(), 22);
        EXPECT_EQ(fontOf(danger).weight(), QFont::Bold);
        EXPECT_TRUE(sameColour(colourOf(danger, "color"), QColor("#E5A0A6")));
        auto* neutral = find(find(root, "neutral"), "tileFigure");
        // A neutral figure is set in the mono font at 20 pixels, where a danger figure uses Inter
        // at 22.
        EXPECT_EQ(fontOf(neutral).family(), "JetBrains Mono");
        EXPECT_EQ(fontOf(neutral).pixelSize(), 20);
        auto* primary = find(find(root, "primary"), "tileFigure");
        EXPECT_TRUE(
            sameColour(colourOf(primary, "color"), glass ? QColor("#ECEFF4") : QColor("#88C0D0")));
        auto* panel = find(find(root, "warning"), "tilePanel");
        EXPECT_EQ(panel->isVisible(), glass);
        EXPECT_EQ(find(find(root, "warning"), "tileRule")->isVisible(), !glass);
        // In signal the panel is hidden, so its outline is checked in glass alone.
        if (glass) {
            const QColor outline =
                panel->property("border").value<QObject*>()->property("color").value<QColor>();
            EXPECT_EQ(outline.alpha(), qRound(0.3 * 255));
            // rgb() reports full alpha whatever the colour has, so this compares the tone colour
            // itself and the line above its opacity.
            EXPECT_EQ(outline.rgb(), QColor("#EBCB8B").rgb());
        }
    }
}

TEST(ThroughputChart, ScaleAndAccessibilityValue) {
    Stage stage(400, 200);
    auto* root = stage.load(styled("glass", R"(
        Column {
            ThroughputChart { objectName: "empty"; width: 300; height: 100 }
            ThroughputChart { objectName: "busy"; width: 300; height: 100
                down: [0, 500000, 1000000]; up: [125] }
        })"));
    ASSERT_TRUE(root);
    auto* empty = find(root, "empty");
    // Without samples the text reads as zero traffic and isn't left empty.
    EXPECT_EQ(text(empty, "accessibilityValue"), "Download 0 b/s, upload 0 b/s");
    EXPECT_EQ(a11yName(empty), "Traffic chart");
    auto* busy = find(root, "busy");
    // Samples are bytes and the text gives bits: 1000000 × 8 = 8.0 Mb/s, and 125 × 8 = 1000 b/s =
    // 1 kb/s. The download figure matches the last sample, which is also the largest.
    EXPECT_EQ(text(busy, "accessibilityValue"), "Download 8.0 Mb/s, upload 1 kb/s");

    // The top and bottom grid lines show at full strength, not half cut off by the edge.
    const QImage picture = stage.grab();
    const QColor grid = QColor::fromRgbF(0xD8 / 255.0, 0xDE / 255.0, 0xE9 / 255.0, 0.1);
    const QColor back(0x2E, 0x34, 0x40);
    // Blends one channel of the grid colour over the background. For red, 0x2E is 46 and 0xD8 is
    // 216, so the line should show 46 + (216 - 46) × 0.1 = 63.
    auto blend = [&](double a, double b) { return b + (a - b) * grid.alphaF(); };
    const QColor expected = QColor::fromRgbF(blend(grid.redF(), back.redF()),
                                             blend(grid.greenF(), back.greenF()),
                                             blend(grid.blueF(), back.blueF()));
    // The empty chart comes first in the column and is 100 high, so its outer grid lines lie on
    // pixel rows 0 and 99. This takes one image pixel per layout unit.
    for (int y : {0, 99}) {
        SCOPED_TRACE(y);
        const QColor drawn = picture.pixelColor(150, y);
        // A line at half strength would give about 54 or 55 in red instead of 63, so a tolerance
        // of 3 still catches it.
        EXPECT_NEAR(drawn.red(), expected.red(), 3);
        EXPECT_NEAR(drawn.blue(), expected.blue(), 3);
    }
}

TEST(ConnectionBadges, DirectionAndRoute) {
    Stage stage(400, 200);
    auto* root = stage.load(styled("signal", R"(
        Column {
            DirectionBadge { objectName: "in"; direction: "inbound"; compact: true }
            DirectionBadge { objectName: "out"; direction: "outbound" }
            RouteLabel { objectName: "mac"; record: ({ scope: "loopback", route: "tunnel" }) }
            RouteLabel { objectName: "vpn"; scope: "unknown"; route: "tunnel" }
        })"));
    ASSERT_TRUE(root);
    auto* in = find(root, "in");
    // compact shortens the visible text to "IN", while the accessible name checked below stays the
    // full word.
    EXPECT_EQ(text(find(in, "directionText"), "text"), "IN");
    EXPECT_EQ(fontOf(find(in, "directionText")).family(), "JetBrains Mono");
    EXPECT_EQ(fontOf(find(in, "directionText")).pixelSize(), 10);
    EXPECT_EQ(a11yName(in), "Inbound");
    EXPECT_DOUBLE_EQ(in->implicitHeight(), 20);
    EXPECT_EQ(fontOf(find(find(root, "out"), "directionText")).family(), "JetBrains Mono");
    // The record carries both a loopback scope and a tunnel route; the scope wins and the label
    // names this computer.
    EXPECT_EQ(text(find(find(root, "mac"), "routeText"), "text"), "This computer");
    // The same tunnel route with an unknown scope, passed as separate properties and not as a
    // record, shows the route's own colour.
    EXPECT_TRUE(
        sameColour(colourOf(find(find(root, "vpn"), "routeDot"), "color"), QColor("#A3BE8C")));
}

TEST(Rows, ToggleRowEmptyStateAndWordmark) {
    Stage stage(500, 400);
    auto* root = stage.load(styled("glass", R"(
        Column {
            width: 480
            property int flips: 0
            VLToggleRow { objectName: "toggle"; width: 480; title: "Block new apps"; onToggled: parent.flips++ }
            EmptyStateView { objectName: "noButton"; width: 480; text: "Nothing yet"; actionLabel: "Add" }
            EmptyStateView { objectName: "withButton"; width: 480; text: "Nothing yet"; actionLabel: "Add"; action: function() {} }
            VelmoraWordmark { objectName: "fallback"; markHeight: 20; logoAvailable: false; product: "Firewall" }
            VelmoraWordmark { objectName: "logo"; markHeight: 20 }
        })"));
    ASSERT_TRUE(root);
    auto* toggle = find(root, "toggle");
    // No subtitle was given, so its text item is hidden.
    EXPECT_FALSE(find(toggle, "toggleSubtitle")->isVisible());
    // The switch has no text of its own; the row's title serves as its accessible name.
    EXPECT_EQ(a11yName(find(toggle, "toggleSwitch")), "Block new apps");
    stage.clickAt(find(toggle, "toggleSwitch"));
    // The row changes isOn itself on a click, unlike VLSegmented, which leaves its selection to
    // the owner.
    EXPECT_TRUE(toggle->property("isOn").toBool());
    EXPECT_EQ(root->childItems().first()->property("flips").toInt(), 1);
    // As with the banner, an actionLabel without a function shows no button.
    EXPECT_FALSE(find(find(root, "noButton"), "emptyStateButton")->isVisible());
    EXPECT_TRUE(find(find(root, "withButton"), "emptyStateButton")->isVisible());
    auto* fallback = find(root, "fallback");
    EXPECT_TRUE(find(fallback, "wordmarkText")->isVisible());
    // Fractional sizes are kept: 20 × 0.78 and 20 × 0.62 points.
    EXPECT_NEAR(pixelsOf(fontOf(find(fallback, "wordmarkText"))), 15.6, 0.05);
    // A size rounded to whole pixels would be 12 and miss by 0.4, far beyond this tolerance.
    EXPECT_NEAR(pixelsOf(fontOf(find(fallback, "wordmarkProduct"))), 12.4, 0.05);
    // 0.4 lies between the steps 25/64 and 26/64 that QFont can store.
    EXPECT_NEAR(fontOf(find(fallback, "wordmarkText")).letterSpacing(), 0.4, 1.0 / 64);
    EXPECT_TRUE(find(fallback, "wordmarkProduct")->isVisible());
    EXPECT_EQ(a11yName(fallback), "VelmoraVPN Firewall");
    auto* logo = find(root, "logo");
    EXPECT_TRUE(find(logo, "wordmarkLogo")->isVisible());
    EXPECT_DOUBLE_EQ(find(logo, "wordmarkLogo")->height(), 20);
    EXPECT_EQ(a11yName(logo), "VelmoraVPN ");
}

// Each component is given less room than its text wants, and has its own way out: the chip cuts,
// the headline shrinks, the subtitle wraps.
TEST(TextLimits, CutsWrapsShrinksAndLineSpacing) {
    Stage stage(500, 500);
    auto* root = stage.load(styled("glass", R"(
        Column {
            width: 480
            StatusChip { objectName: "chip"; width: 60; label: "A label far too long for its chip" }
            StatusHeadline { objectName: "headline"; width: 300; size: 40; text: "Protected and watching" }
            VLToggleRow { objectName: "toggle"; width: 300; title: "Block"
                subtitle: "A long explanation under the title that needs more than one line to be read." }
            VLText { objectName: "one"; width: 200; textStyle: VLTextStyle.body; text: "One" }
            VLText { objectName: "two"; width: 200; textStyle: VLTextStyle.body; text: "One\nTwo" }
            VLText { objectName: "display"; textStyle: VLTextStyle.displayXXL; text: "Big" }
            DataList { objectName: "list"; width: 300; rows: [ { label: "Port", value: "443" } ] }
            VLSegmented { objectName: "mono"; mono: true; selection: 1; options: [ { value: 1, title: "Once" } ] }
        })"));
    ASSERT_TRUE(root);
    EXPECT_TRUE(find(find(root, "chip"), "chipLabel")->property("truncated").toBool());
    auto* headline = find(root, "headline");
    // At size 40 the text has to shrink to fit 300 points. Half a point of slack allows for
    // rounding, and the next check makes sure it fits by shrinking and not by being cut.
    EXPECT_LE(headline->property("contentWidth").toDouble(), 300.5);
    EXPECT_FALSE(headline->property("truncated").toBool());
    EXPECT_GT(find(find(root, "toggle"), "toggleSubtitle")->property("lineCount").toInt(), 1);
    // Body text gets 3.75 points between lines; the display style none.
    const double one = find(root, "one")->height();
    const double two = find(root, "two")->height();
    // The second line adds as much height as the first one has, so a single line already includes
    // the extra spacing.
    EXPECT_NEAR(two - one, one, 1.0);
    // The line height is rounded up to a whole number: a font height of 17 would give ceil(17 +
    // 3.75) = 21.
    EXPECT_NEAR(find(root, "one")->property("lineHeight").toDouble(),
                std::ceil(QFontMetricsF(fontOf(find(root, "one"))).height() + 3.75), 1.0);
    EXPECT_NEAR(find(root, "display")->property("lineHeight").toDouble(),
                std::ceil(QFontMetricsF(fontOf(find(root, "display"))).height()), 1.0);
    EXPECT_NEAR(fontOf(find(root, "display")).letterSpacing(), -4.4, 1.0 / 64);
    // A short value sits at the trailing edge.
    auto* value = findAll(find(root, "list"), "dataValue").first();
    // Maps the value's right edge into the list's coordinates; the list is 300 wide, so the edge
    // has to land at 300.
    EXPECT_NEAR(value->mapToItem(find(root, "list"), QPointF(value->width(), 0)).x(), 300, 0.5);
    // Mono segments in glass: capitals in the mono font, glass corner radius.
    auto* segment = find(find(root, "mono"), "segment0");
    EXPECT_TRUE(segment->property("monoLook").toBool());
    EXPECT_DOUBLE_EQ(segment->property("background").value<QQuickItem*>()->property("radius").toDouble(), 8);
}

}  // namespace
}  // namespace velmora::test
