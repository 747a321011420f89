// The design system in a real window: a bare ApplicationWindow, the stock controls in the
// design system's Controls style, keyboard focus, the confirmation dialog, the toast, the shell's
// tokens, the screens' names for colours and text styles, and the date formatters.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "QuickHarness.hpp"

namespace velmora::test {
namespace {

QColor colourOf(QObject* object, const char* name) {
    return object->property(name).value<QColor>();
}
// QFontInfo gives the family the platform resolved, not the one requested, so a bundled font that
// failed to load shows up here as its substitute.
QString family(QObject* textItem) {
    return QFontInfo(textItem->property("font").value<QFont>()).family();
}

// A window made from a snippet whose root is a window, shown and exposed.
struct WindowSnippet {
    // Owns the window and the whole tree below it. window is a plain pointer to the same object
    // and is valid as long as this struct lives.
    std::unique_ptr<QObject> object;
    QQuickWindow* window = nullptr;

    explicit WindowSnippet(const QByteArray& body) : object(create(body)) {
        window = qobject_cast<QQuickWindow*>(object.get());
        // If the snippet fails to load or its root isn't a window, window stays null. The tests
        // assert on it before going further.
        if (!window) return;
        window->show();
        // An ASSERT can't be used in a constructor, so a window that never gets exposed is
        // recorded as a failure and the test runs on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // Searches the visual items of the window and needs window to be set. Menus and dialogs are
    // not items, so the tests below get those with findChild on the window.
    QQuickItem* item(const char* name) const { return find(window->contentItem(), name); }
};

TEST(Window, ABareApplicationWindowIsDarkAndSetInInter) {
    // A Controls style has to be chosen before the first control is loaded. With another style
    // active, the stock controls below would be drawn by other files.
    EXPECT_EQ(QQuickStyle::name(), "Velmora.Design.Controls");
    WindowSnippet w(R"(
        import QtQuick.Controls
        ApplicationWindow {
            width: 400; height: 300
            Column {
                PageTitle { objectName: "title"; text: "Overview" }
                Label { objectName: "label"; text: "Plain label" }
                Button { objectName: "button"; text: "Cancel" }
                Text { objectName: "bare"; text: "Bare text" }
                VLText { objectName: "mono"; textStyle: VLTextStyle.monoBody; text: "10.0.0.1" }
            }
        })");
    ASSERT_TRUE(w.window);
    EXPECT_TRUE(sameColour(w.window->color(), QColor("#2E3440")));
    EXPECT_EQ(family(w.item("label")), "Inter");
    // A button's label is drawn by its contentItem, so the font is read there.
    EXPECT_EQ(family(w.item("button")->property("contentItem").value<QQuickItem*>()), "Inter");
    EXPECT_EQ(family(w.item("title")), "Inter");
    EXPECT_EQ(family(w.item("mono")), "JetBrains Mono");
    EXPECT_TRUE(sameColour(colourOf(w.item("label"), "color"), QColor("#ECEFF4")));
    // The secondary look of a stock button: outlined, its label in the primary text colour.
    auto* background = w.item("button")->property("background").value<QQuickItem*>();
    // A width of 1 is what draws the outline; the border object itself exists either way.
    EXPECT_EQ(background->property("border").value<QObject*>()->property("width").toInt(), 1);
}

TEST(Window, AThemedPlainWindowGetsTheBackgroundAndInter) {
    WindowSnippet w(R"(
        Window {
            width: 300; height: 200
            VLTheme.style: "signal"
            Text { objectName: "bare"; text: "Bare text" }
        })");
    ASSERT_TRUE(w.window);
    // A plain Window is white by default, so the dark colour has to come from the theme attached
    // to it.
    EXPECT_TRUE(sameColour(w.window->color(), QColor("#2E3440")));
    // The text names no font, so it has to inherit Inter from the window.
    EXPECT_EQ(family(w.item("bare")), "Inter");
}

// The parameter is the theme style, so each style runs as a separate test with its own name.
class StockControls : public ::testing::TestWithParam<const char*> {};

TEST_P(StockControls, DrawWithTheTokensOfTheTheme) {
    const QByteArray style = GetParam();
    // The raw string is split around the style name: the first part ends with the opening QML
    // quote and the second begins with the closing one.
    WindowSnippet w(R"(
        import QtQuick.Controls
        ApplicationWindow {
            width: 500; height: 400
            VLTheme.style: ")" + style + R"("
            Column {
                TextField { objectName: "field"; placeholderText: "Home Wi-Fi" }
                CheckBox { objectName: "check"; text: "Hide addresses"; checked: true }
                RadioButton { objectName: "radio"; text: "Ask"; checked: true }
                ComboBox { objectName: "combo"; model: ["Home", "Work", "Public"] }
                ItemDelegate { objectName: "row"; text: "Safari"; highlighted: true }
                ItemDelegate { objectName: "plainRow"; text: "Mail" }
            }
        })");
    ASSERT_TRUE(w.window);
    // Controls keep their background as a property; both lambdas expect the item to exist and
    // don't check for null.
    auto background = [&](const char* name) {
        return w.item(name)->property("background").value<QQuickItem*>();
    };
    auto border = [](QQuickItem* item) { return item->property("border").value<QObject*>(); };
    const double radius = style == "glass" ? 10 : 6;
    EXPECT_TRUE(sameColour(colourOf(background("field"), "color"), QColor("#3B4252")));
    EXPECT_DOUBLE_EQ(background("field")->property("radius").toDouble(), radius);
    EXPECT_DOUBLE_EQ(background("field")->height(), 36);
    EXPECT_DOUBLE_EQ(background("combo")->property("radius").toDouble(), radius);
    auto* indicator = w.item("check")->property("indicator").value<QQuickItem*>();
    EXPECT_TRUE(sameColour(colourOf(indicator, "color"), QColor("#5577A0")));
    auto* radio = w.item("radio")->property("indicator").value<QQuickItem*>();
    // A checked radio button is drawn as a thick ring: a border 5 wide in the accent colour, with
    // no separate dot looked up here.
    EXPECT_DOUBLE_EQ(border(radio)->property("width").toDouble(), 5);
    EXPECT_TRUE(sameColour(border(radio)->property("color").value<QColor>(), QColor("#88C0D0")));
    // The selected row: the accent at 0.08 with a 0.4 stroke in glass, at 0.1 without one in
    // signal; an unselected row is clear.
    QColor fill("#88C0D0");
    // The selected row's fill is the accent made nearly transparent, so the comparison has to
    // include alpha.
    fill.setAlphaF(style == "glass" ? 0.08 : 0.1);
    EXPECT_TRUE(sameColour(colourOf(background("row"), "color"), fill));
    QColor stroke("#88C0D0");
    stroke.setAlphaF(style == "glass" ? 0.4 : 0);
    // The alpha alone is compared, because in signal the stroke is fully transparent and its
    // colour doesn't matter. In glass the value is 0.4 × 255 = 102.
    EXPECT_EQ(border(background("row"))->property("color").value<QColor>().alpha(), stroke.alpha());
    EXPECT_EQ(colourOf(background("plainRow"), "color").alpha(), 0);
}

// The test treats whatever isn't "glass" as signal, so a further style here would also need its
// own radius and opacities above.
INSTANTIATE_TEST_SUITE_P(Styles, StockControls, ::testing::Values("glass", "signal"));

// The ancestor (or the item itself) whose objectName starts with "tab".
QString tabOwner(QQuickItem* item) {
    // Climbs the visual parents. Without a focused item the loop doesn't run and the result is an
    // empty string.
    for (; item; item = item->parentItem())
        if (item->objectName().startsWith(QLatin1String("tab"))) return item->objectName();
    return QString();
}

// One visible ring anywhere below the owner is enough. isVisible() also takes the parents into
// account, so a ring inside a hidden item doesn't count.
bool showsFocusRing(QQuickItem* owner) {
    for (QQuickItem* item : descendants(owner))
        if (item->objectName() == QLatin1String("focusRing") && item->isVisible()) return true;
    return false;
}

// Presses Tab repeatedly and collects two sets of names: the controls that got the focus, and
// those that showed a ring while they had it. Both are then compared with the full list.
TEST(Keyboard, TabReachesEveryControlAndShowsWhereTheFocusIs) {
    WindowSnippet w(R"(
        import QtQuick.Controls
        ApplicationWindow {
            width: 900; height: 700
            Flow {
                anchors.fill: parent
                spacing: 8
                VLPrimaryButton { objectName: "tabPrimary"; text: "Allow" }
                VLSecondaryButton { objectName: "tabSecondary"; text: "Block" }
                VLLinkButton { objectName: "tabLink"; text: "Review" }
                VLSegmented { objectName: "tabSegmented"; selection: "a"
                    options: [ { value: "a", title: "A" }, { value: "b", title: "B" } ] }
                VLSearchField { objectName: "tabSearch"; width: 200; prompt: "Search" }
                VLToggleRow { objectName: "tabToggle"; width: 240; title: "Notify" }
                StateBanner { objectName: "tabBanner"; width: 400; tone: "warning"; title: "T"; message: "M"
                    actionLabel: "Fix"; action: function() {}; dismissAction: function() {} }
                EmptyStateView { objectName: "tabEmpty"; width: 300; text: "Nothing"; actionLabel: "Add"; action: function() {} }
                StatTile { objectName: "tabTile"; label: "Allowed"; value: "12"; action: function() {} }
                ShieldOrb { objectName: "tabOrb"; size: 80; action: function() {} }
                Button { objectName: "tabButton"; text: "Stock" }
                TextField { objectName: "tabField"; placeholderText: "Name" }
                CheckBox { objectName: "tabCheck"; text: "Check" }
                RadioButton { objectName: "tabRadio"; text: "Radio" }
                ComboBox { objectName: "tabCombo"; model: ["One", "Two"] }
                Switch { objectName: "tabSwitch"; text: "Switch" }
                ItemDelegate { objectName: "tabRow"; text: "Row"; focusPolicy: Qt.StrongFocus }
            }
        })");
    ASSERT_TRUE(w.window);
    // Asks for the window to become active, so that it has the keyboard focus while Tab is
    // pressed.
    w.window->requestActivate();
    QSet<QString> reached;
    QSet<QString> ringed;
    // There are 17 named controls, but one such as the banner can hold more than one stop. 40
    // presses leave room for that.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(w.window, Qt::Key_Tab);
        QQuickItem* focused = w.window->activeFocusItem();
        // The focus may land on an inner part, such as a button inside the banner, so it is
        // credited to the named control around it.
        const QString owner = tabOwner(focused);
        // The focus is on nothing or outside the named controls; go on with the next press.
        if (owner.isEmpty()) continue;
        reached.insert(owner);
        // The ring is looked for in the whole control, since it need not belong to the item that
        // holds the focus.
        if (showsFocusRing(find(w.window->contentItem(), owner.toUtf8().constData())))
            ringed.insert(owner);
    }
    const QStringList expected{"tabPrimary", "tabSecondary", "tabLink",  "tabSegmented",
                               "tabSearch",  "tabToggle",    "tabBanner", "tabEmpty",
                               "tabTile",    "tabOrb",       "tabButton", "tabField",
                               "tabCheck",   "tabRadio",     "tabCombo",  "tabSwitch",
                               "tabRow"};
    // EXPECT lets the loop finish, so one run lists each control that is missed or shows no ring.
    for (const QString& name : expected) {
        EXPECT_TRUE(reached.contains(name)) << name.toStdString() << " not reached";
        EXPECT_TRUE(ringed.contains(name)) << name.toStdString() << " shows no focus";
    }
}

// A Menu opened by a right click is the context menu of the screens' rows; a stock Dialog lays
// out its buttons with the accepting one filled.
TEST(Popups, ContextMenuAndStockDialog) {
    WindowSnippet w(R"(
        import QtQuick.Controls
        ApplicationWindow {
            width: 600; height: 400
            Rectangle {
                objectName: "row"; width: 300; height: 40; color: "transparent"
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: (mouse) => menu.popup()
                }
                Menu {
                    id: menu
                    objectName: "menu"
                    MenuItem { objectName: "copy"; text: "Copy address" }
                    VLMenuItem { objectName: "forget"; text: "Forget"; destructive: true }
                }
            }
            Dialog {
                objectName: "dialog"
                title: "Forget this network?"
                standardButtons: Dialog.Cancel | Dialog.Ok
            }
        })");
    ASSERT_TRUE(w.window);
    // The row is 300 × 40 at the top left, so (100, 20) is inside it. Its MouseArea accepts the
    // right button and opens the menu.
    QTest::mouseClick(w.window, Qt::RightButton, Qt::NoModifier, QPoint(100, 20));
    QObject* menu = w.window->findChild<QObject*>("menu");
    ASSERT_TRUE(menu);
    // opened turns true once the popup has finished opening, so it has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
    auto* menuBackground = menu->property("background").value<QQuickItem*>();
    EXPECT_TRUE(sameColour(colourOf(menuBackground, "color"), QColor("#434C5E")));
    QObject* forget = w.window->findChild<QObject*>("forget");
    ASSERT_TRUE(forget);
    // destructive: true gives the entry the red text colour.
    EXPECT_TRUE(sameColour(forget->property("ink").value<QColor>(), QColor("#E5A0A6")));
    QTest::keyClick(w.window, Qt::Key_Escape);
    // Waits until the menu is gone, so that the dialog isn't opened on top of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }));

    QObject* dialog = w.window->findChild<QObject*>("dialog");
    // open() is declared on a type known here just as QObject, so it is called by name.
    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
    // The footer of a dialog with standardButtons is its button box.
    QObject* box = dialog->property("footer").value<QObject*>();
    ASSERT_TRUE(box);
    // "Cancel" outlined first, the accepting button filled at the trailing end (once laid out).
    auto inOrder = [&] {
        // Collects the box's buttons from left to right. The class is matched by name because
        // QQuickButton is not part of Qt's public headers.
        QList<QQuickItem*> buttons;
        for (QQuickItem* item : descendants(qobject_cast<QQuickItem*>(box)))
            if (item->inherits("QQuickButton")) buttons << item;
        // Sorted by position in the scene, as the order in the item tree need not be the order on
        // screen.
        std::sort(buttons.begin(), buttons.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF()).x() < b->mapToScene(QPointF()).x();
        });
        return buttons;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // value(0) returns null for an empty list, so the wait goes on until there are buttons and
        // the layout has moved "Cancel" to the front.
        const auto first = inOrder().value(0);
        return first && first->property("text").toString() == QLatin1String("Cancel");
    }));
    // Read again after the wait, so the positions are the final ones.
    const QList<QQuickItem*> buttons = inOrder();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_FALSE(buttons[0]->property("highlighted").toBool());
    EXPECT_TRUE(buttons[1]->property("highlighted").toBool());
}

TEST(HitAreas, SmallButtonsAreAtLeast24PointsSquare) {
    // Implicit sizes are known without a window, so the snippet is created but not shown.
    auto object = create(R"(
        Column {
            VLPlainButton { objectName: "cross"; iconName: "close"; iconSize: 11 }
            VLLinkButton { objectName: "link"; text: "Review" }
            StateBanner { objectName: "banner"; width: 400; tone: "info"; title: "T"; message: "M"
                dismissAction: function() {} }
        })");
    ASSERT_TRUE(object);
    // The cross draws an 11 point icon, so its clickable area has to be clearly larger than what
    // is seen.
    for (const char* name : {"cross", "link"}) {
        SCOPED_TRACE(name);
        auto* item = find(object.get(), name);
        EXPECT_GE(item->implicitHeight(), 24);
    }
    EXPECT_GE(find(object.get(), "cross")->implicitWidth(), 24);
}

// Opens the same dialog twice and answers it once with Return and once with Escape. The window's
// two counters record which signal each key produced.
TEST(ConfirmDialog, TitleMessageAndTheTwoAnswers) {
    WindowSnippet w(R"(
        import QtQuick.Controls
        ApplicationWindow {
            width: 600; height: 400
            property int yes: 0
            property int no: 0
            VLConfirmDialog { objectName: "dialog"; title: "Delete all connection history?"
                message: "This removes the timeline and per-app totals from this computer."
                actionLabel: "Delete history"; destructive: true
                onAccepted: yes++
                onRejected: no++ }
        })");
    ASSERT_TRUE(w.window);
    QObject* dialog = w.window->findChild<QObject*>("dialog");
    ASSERT_TRUE(dialog);
    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
    // The dialog isn't a visual item, so the search for its parts starts at its contentItem.
    auto* content = dialog->property("contentItem").value<QQuickItem*>();
    EXPECT_EQ(find(content, "confirmTitle")->property("text").toString(),
              "Delete all connection history?");
    auto* action = find(content, "confirmAction");
    EXPECT_EQ(action->property("text").toString(), "Delete history");
    EXPECT_EQ(find(content, "confirmCancel")->property("text").toString(), "Cancel");
    EXPECT_TRUE(sameColour(action->property("fill").value<QColor>(), QColor("#A5525A")));
    // Return accepts even though the action is marked destructive.
    QTest::keyClick(w.window, Qt::Key_Return);
    // The dialog has to be fully closed before it is opened again; otherwise the next wait could
    // succeed on the first opening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_EQ(w.window->property("yes").toInt(), 1);
    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
    QTest::keyClick(w.window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_EQ(w.window->property("no").toInt(), 1);
    // Still 1 from the first round, so Escape rejected the dialog without also accepting it.
    EXPECT_EQ(w.window->property("yes").toInt(), 1);
}

TEST(Toast, IconAndColourByTone) {
    auto object = create(R"(
        Column {
            VLToast { objectName: "danger"; message: "That didn't work."; tone: "danger" }
            VLToast { objectName: "secure"; message: "Rule added."; tone: "secure" }
            VLToast { objectName: "neutral"; message: "Hello."; tone: "neutral" }
        })");
    ASSERT_TRUE(object);
    // One row per tone. Secure and neutral share the check icon and are told apart by colour
    // alone.
    const struct {
        const char* name;
        const char* icon;
        const char* colour;
    } cases[] = {{"danger", "alert", "#BF616A"}, {"secure", "check", "#A3BE8C"},
                 {"neutral", "check", "#B8C0CE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* toast = find(object.get(), c.name);
        auto* icon = find(toast, "toastIcon");
        EXPECT_EQ(icon->property("icon").toString(), c.icon);
        EXPECT_TRUE(sameColour(colourOf(icon, "color"), QColor(c.colour)));
        // The tone colours the icon; the message keeps the primary text colour in all three cases.
        EXPECT_TRUE(sameColour(colourOf(find(toast, "toastMessage"), "color"), QColor("#ECEFF4")));
    }
}

TEST(Names, ShellTokensScreenAliasesAndDateFormatters) {
    // The tokens live in QML singletons, so the snippet copies them into typed properties that C++
    // can read by name. A new token needs a property here as well as a check below.
    auto object = create(R"(
        QtObject {
            property real sidebarWidth: VLShell.sidebarWidth
            property color sidebarFill: VLShell.sidebarFill
            property real topBarHeight: VLShell.topBarHeight
            property real popoverWidth: VLShell.popoverWidth
            property real iconTile: VLShell.iconTile
            property color toastFill: VLShell.toastFill
            property color textSecondary: VLScreenColor.textSecondary
            property color neutral: VLScreenColor.neutral
            property color surface: VLScreenColor.surface
            property color dangerDeep: VLScreenColor.dangerDeep
            property real monoCaps: VLScreenText.monoCaps.size
            property bool monoCapsUpper: VLScreenText.monoCaps.uppercase
            property real headline: VLScreenText.headline.size
            property real semibold15: VLScreenText.semibold15.weight
            property string time: VLDesign.timeFormatter.format(new Date(2026, 2, 3, 9, 5, 7))
            property string timePattern: VLDesign.timeFormatter.pattern
            property string dayTime: VLDesign.dayTimeFormatter.format(new Date(2026, 2, 3, 14, 5, 0))
        })");
    ASSERT_TRUE(object);
    QObject* o = object.get();
    EXPECT_EQ(o->property("sidebarWidth").toDouble(), 236);
    EXPECT_TRUE(sameColour(colourOf(o, "sidebarFill"), QColor("#2A2F3A")));
    EXPECT_EQ(o->property("topBarHeight").toDouble(), 58);
    EXPECT_EQ(o->property("popoverWidth").toDouble(), 360);
    EXPECT_EQ(o->property("iconTile").toDouble(), 40);
    EXPECT_TRUE(sameColour(colourOf(o, "toastFill"), QColor("#434C5E")));
    EXPECT_TRUE(sameColour(colourOf(o, "textSecondary"), QColor("#B8C0CE")));
    // This is not the colour of the toast's neutral tone, which is #B8C0CE: the two share a name
    // but not a value.
    EXPECT_TRUE(sameColour(colourOf(o, "neutral"), QColor("#D8DEE9")));
    EXPECT_TRUE(sameColour(colourOf(o, "surface"), QColor("#3B4252")));
    EXPECT_TRUE(sameColour(colourOf(o, "dangerDeep"), QColor("#BF616A")));
    EXPECT_EQ(o->property("monoCaps").toDouble(), 11);
    EXPECT_TRUE(o->property("monoCapsUpper").toBool());
    EXPECT_EQ(o->property("headline").toDouble(), 17);
    // Font weights run on a numeric scale where 600 is semi-bold; the property is a real and is
    // read as a whole number.
    EXPECT_EQ(o->property("semibold15").toInt(), 600);
    // Hour 9, minute 5 and second 7 are padded to two digits.
    EXPECT_EQ(o->property("time").toString(), "09:05:07");
    EXPECT_EQ(o->property("timePattern").toString(), "HH:mm:ss");
    // JavaScript counts months from 0, so the 2 in the snippet means March. The day isn't padded,
    // and the seconds are left out.
    EXPECT_EQ(o->property("dayTime").toString(), "3 Mar 14:05");
}

}  // namespace
}  // namespace velmora::test
