import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// The outlined button of every other action.
T.Button {
    id: control

    readonly property QtObject theme: VLTheme.current
    readonly property color fill: VLDesign.secondaryButtonFill(control.down, control.hovered)

    hoverEnabled: true
    leftPadding: 14
    rightPadding: 14
    topPadding: 0
    bottomPadding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(34, implicitContentHeight + topPadding + bottomPadding)
    opacity: VLDesign.buttonOpacity(control.enabled)

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.family: "Inter"
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: VLColor.textPrimary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: control.theme.radiusSm
        color: control.fill
        border.width: 1
        border.color: VLColor.borderStrong

        VLFocusRing { shown: control.visualFocus; radius: parent.radius + 4 }
    }
}
