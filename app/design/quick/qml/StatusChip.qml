import QtQuick
import Velmora.Design

// A small capsule with a dot in the tone's colour and a one-line label. Untinted chips are grey
// apart from the dot; tinted ones take the tone's background, outline and label colour.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    property string label
    property string tone: "neutral"
    property bool tinted: false
    readonly property var look: VLDesign.statusChip(tone, tinted, theme)

    // Dot, gap and label, padded 10 on each side; the label is cut when the chip is narrower.
    implicitWidth: 12 + chipLabel.implicitWidth + 20
    implicitHeight: 26
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Rectangle {
        objectName: "chipCapsule"
        anchors.fill: parent
        radius: height / 2
        color: root.look.fill
        border.width: 1
        border.color: root.look.stroke
    }
    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Rectangle {
            objectName: "chipDot"
            width: 6
            height: 6
            radius: 3
            anchors.verticalCenter: parent.verticalCenter
            color: root.look.dot
        }
        VLText {
            id: chipLabel
            objectName: "chipLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, root.width - 20 - 12))
            text: root.label
            textStyle: root.look.labelStyle
            color: root.look.label
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }
}
