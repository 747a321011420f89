import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock ItemDelegate is the selectable list row: while `highlighted` (or checked) it takes the
// theme's selected-row fill and stroke, under the pointer a faint fill; rows of menus and combo
// boxes use the same look.
T.ItemDelegate {
    id: control

    readonly property QtObject theme: VLTheme.current
    readonly property bool selected: highlighted || checked

    hoverEnabled: true
    padding: 10
    leftPadding: 12
    rightPadding: 12
    spacing: 8
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)
    font.family: "Inter"
    font.pixelSize: 13
    opacity: enabled ? 1 : 0.45

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: VLColor.textPrimary
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: control.theme.radiusSm
        color: control.selected ? control.theme.rowSelectedFill
             : control.down ? VLColor.borderDefault
             : control.hovered ? VLColor.borderSubtle : "transparent"
        border.width: control.selected ? 1 : 0
        border.color: control.theme.rowSelectedStroke

        VLFocusRing { shown: control.visualFocus; gap: -2; radius: parent.radius }
    }
}
