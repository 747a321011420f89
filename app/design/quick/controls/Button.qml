import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock Button: the outlined secondary look; `highlighted` gives the filled primary look, a
// button of a dialog's destructive role the red fill; `flat` a link-like accent label.
T.Button {
    id: control

    readonly property QtObject theme: VLTheme.current
    readonly property bool destructive: T.DialogButtonBox.buttonRole === T.DialogButtonBox.DestructiveRole
    readonly property bool filled: highlighted || destructive

    hoverEnabled: true
    leftPadding: flat ? 0 : (filled ? 16 : 14)
    rightPadding: leftPadding
    topPadding: 0
    bottomPadding: 0
    spacing: 6
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(flat ? 24 : 34, implicitContentHeight + topPadding + bottomPadding)
    opacity: flat ? 1 : VLDesign.buttonOpacity(control.enabled)
    font.family: "Inter"
    font.pixelSize: 13
    font.weight: Font.DemiBold

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.flat && !control.theme.isGlass ? VLTextStyle.monoLabel.font : control.font
        color: control.flat ? VLDesign.linkButtonColor(control.theme, control.down)
                            : (control.filled ? VLColor.textOnAction : VLColor.textPrimary)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: control.flat ? 0 : 64
        radius: control.theme.radiusSm
        color: control.flat ? "transparent"
             : control.destructive ? VLDesign.dangerButtonFill(control.down, control.hovered)
             : control.highlighted ? VLDesign.primaryButtonFill(control.down, control.hovered)
             : VLDesign.secondaryButtonFill(control.down, control.hovered)
        border.width: control.flat || control.filled ? 0 : 1
        border.color: VLColor.borderStrong

        VLFocusRing { shown: control.visualFocus; radius: parent.radius + 4 }
    }
}
