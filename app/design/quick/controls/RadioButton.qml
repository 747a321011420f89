import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock RadioButton: the radio mark of the settings and onboarding screens, a 16-point circle
// stroked 5 points wide in the accent colour when chosen, 1.5 points in the strong border
// otherwise.
T.RadioButton {
    id: control

    readonly property QtObject theme: VLTheme.current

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
        radius: 8
        color: "transparent"
        border.width: control.checked ? 5 : 1.5
        border.color: control.checked ? control.theme.accentColor
                    : control.hovered ? VLColor.textDisabled : VLColor.borderStrong

        VLFocusRing { shown: control.visualFocus; radius: width / 2 }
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
