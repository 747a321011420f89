import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock TextField: the input look of the search field (raised fill, input border, the
// theme's small radius), 36 points tall, with the focus ring while it has the focus.
T.TextField {
    id: control

    readonly property QtObject theme: VLTheme.current

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    verticalAlignment: TextInput.AlignVCenter
    color: VLColor.textPrimary
    selectionColor: VLColor.actionPrimary
    selectedTextColor: VLColor.textOnAction
    placeholderTextColor: VLColor.textDisabled
    font.family: "Inter"
    font.pixelSize: 13
    opacity: enabled ? 1 : 0.45

    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        visible: !control.length && !control.preeditText
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 36
        radius: control.theme.radiusSm
        color: VLColor.bgRaised
        border.width: 1
        border.color: VLColor.borderDefault

        VLFocusRing { shown: control.activeFocus; radius: parent.radius + 4 }
    }
}
