import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock CheckBox: a 16-point box, filled in the action blue with a white check when on,
// outlined in the strong border when off; the label in the primary text colour.
T.CheckBox {
    id: control

    hoverEnabled: true
    spacing: 8
    padding: 4
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(24, implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    font.family: "Inter"
    font.pixelSize: 13
    opacity: enabled ? 1 : 0.45

    indicator: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 16
        implicitHeight: 16
        radius: 4
        color: control.checkState !== Qt.Unchecked ? VLColor.actionPrimary
             : control.hovered ? VLColor.borderSubtle : "transparent"
        border.width: control.checkState !== Qt.Unchecked ? 0 : 1.5
        border.color: VLColor.borderStrong

        VLIconView {
            anchors.centerIn: parent
            visible: control.checkState === Qt.Checked
            icon: "check"
            size: 12
            color: VLColor.textOnAction
        }
        Rectangle {
            anchors.centerIn: parent
            visible: control.checkState === Qt.PartiallyChecked
            width: 8
            height: 2
            color: VLColor.textOnAction
        }
        VLFocusRing { shown: control.visualFocus; radius: 7 }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: VLColor.textPrimary
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
