import QtQuick
import Velmora.Design
import Velmora.Screens

// The capsule at the head of every rule row: ALLOW, ASK or BLOCK in the action's tone. It stands
// in a frame 58 wide, leading-aligned, so the tags of consecutive rows form one column; the
// capsule itself is only as wide as its word.
Item {
    id: root

    property string action: "block"
    readonly property var look: RuleLooks.actionTag(action)

    implicitWidth: look.frameWidth
    implicitHeight: look.height
    Accessible.role: Accessible.StaticText
    Accessible.name: look.word

    Rectangle {
        objectName: "tagCapsule"
        width: tagWord.implicitWidth + 2 * root.look.inset
        height: root.look.height
        anchors.verticalCenter: parent.verticalCenter
        radius: height / 2
        color: root.look.fill
        border.width: 1
        border.color: root.look.stroke

        Text {
            id: tagWord
            objectName: "tagWord"
            anchors.centerIn: parent
            text: root.look.word
            textFormat: Text.PlainText
            color: root.look.text
            font.family: "JetBrains Mono"
            font.pixelSize: 10
            font.weight: Font.Medium
        }
    }
}
