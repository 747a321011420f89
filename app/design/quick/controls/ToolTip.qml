import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock ToolTip (the screens' help texts): caption text on the raised panel.
T.ToolTip {
    id: control

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 4
    implicitWidth: Math.min(360, Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding))
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    margins: 6
    padding: 6
    leftPadding: 8
    rightPadding: 8
    delay: 600
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent
    font.family: "Inter"
    font.pixelSize: 12

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: VLColor.textPrimary
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 6
        color: VLColor.bgRaised2
        border.width: 1
        border.color: VLColor.borderDefault
    }
}
