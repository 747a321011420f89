import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock ToolButton: borderless, a faint fill under the pointer, at least 24 points square.
T.ToolButton {
    id: control

    readonly property QtObject theme: VLTheme.current

    hoverEnabled: true
    padding: 4
    spacing: 6
    icon.width: 16
    icon.height: 16
    icon.color: VLColor.textSecondary
    implicitWidth: Math.max(24, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(24, implicitContentHeight + topPadding + bottomPadding)
    font.family: "Inter"
    font.pixelSize: 13

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: VLColor.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 6
        color: control.down || control.checked ? VLColor.borderDefault
             : control.hovered ? VLColor.borderSubtle : "transparent"

        VLFocusRing { shown: control.visualFocus; radius: 8 }
    }
}
