import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock Switch: the toggle of the settings rows, green when on.
T.Switch {
    id: control

    readonly property QtObject theme: VLTheme.current

    spacing: 10
    padding: 2
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(26, implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    font.family: "Inter"
    font.pixelSize: 13
    opacity: enabled ? 1 : 0.45

    indicator: Rectangle {
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 38
        implicitHeight: 22
        radius: 11
        color: control.checked ? VLColor.statusSecure : VLColor.bgRaised2
        border.width: control.checked ? 0 : 1
        border.color: VLColor.borderStrong

        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            radius: 9
            color: VLColor.textOnAction

            Behavior on x {
                NumberAnimation {
                    duration: control.theme.stateAnimationDuration
                    easing.type: control.theme.stateAnimationEasing
                }
            }
        }
        VLFocusRing { shown: control.visualFocus; radius: 15 }
    }
    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: VLColor.textPrimary
        verticalAlignment: Text.AlignVCenter
    }
}
