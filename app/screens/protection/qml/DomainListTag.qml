import QtQuick
import Velmora.Design

// The capsule at the head of an own-list row: ALLOW or BLOCK in the list's tone, in a frame 58
// wide so the tags of consecutive rows form one column.
Item {
    id: root

    property string kind: "block"
    readonly property string tone: kind === "allow" ? "secure" : "danger"

    implicitWidth: 58
    implicitHeight: 20
    Accessible.role: Accessible.StaticText
    Accessible.name: word.text

    Rectangle {
        width: word.implicitWidth + 14
        height: 20
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        color: VLDesign.toneTint(root.tone)
        border.width: 1
        border.color: VLDesign.toneOutline(root.tone)

        Text {
            id: word
            anchors.centerIn: parent
            text: root.kind === "allow" ? "ALLOW" : "BLOCK"
            textFormat: Text.PlainText
            color: VLDesign.toneColor(root.tone)
            font.family: "JetBrains Mono"
            font.pixelSize: 10
            font.weight: Font.Medium
        }
    }
}
