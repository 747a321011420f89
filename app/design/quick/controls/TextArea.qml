import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock TextArea: the text field's look over several lines.
T.TextArea {
    id: control

    readonly property QtObject theme: VLTheme.current

    implicitWidth: Math.max(contentWidth + leftPadding + rightPadding, implicitBackgroundWidth,
                            placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(contentHeight + topPadding + bottomPadding, implicitBackgroundHeight)
    padding: 10
    leftPadding: 12
    rightPadding: 12
    color: VLColor.textPrimary
    selectionColor: VLColor.actionPrimary
    selectedTextColor: VLColor.textOnAction
    placeholderTextColor: VLColor.textDisabled
    font.family: "Inter"
    font.pixelSize: 13
    wrapMode: TextEdit.Wrap

    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        visible: !control.length && !control.preeditText
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 72
        radius: control.theme.radiusSm
        color: VLColor.bgRaised
        border.width: 1
        border.color: VLColor.borderDefault

        VLFocusRing { shown: control.activeFocus; radius: parent.radius + 4 }
    }
}
