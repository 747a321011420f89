import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// The filled button of a leading action; `danger` fills it in the destructive red.
T.Button {
    id: control

    readonly property QtObject theme: VLTheme.current
    property bool danger: false
    readonly property color fill: danger ? VLDesign.dangerButtonFill(control.down, control.hovered)
                                         : VLDesign.primaryButtonFill(control.down, control.hovered)

    hoverEnabled: true
    leftPadding: 16
    rightPadding: 16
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
        color: VLColor.textOnAction
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: control.theme.radiusSm
        color: control.fill

        VLFocusRing { shown: control.visualFocus; radius: parent.radius + 4 }
    }
}
