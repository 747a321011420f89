import QtQuick
import Velmora.Design

// A capsule saying whether traffic goes out of or into the machine. `direction` is
// "outbound" or "inbound"; a compact badge says "OUT" or "IN" in the mono font.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    property string direction: "outbound"
    property bool compact: false
    readonly property var look: VLDesign.directionBadge(direction, compact, theme)

    implicitWidth: row.implicitWidth + 14
    implicitHeight: 20
    Accessible.role: Accessible.StaticText
    Accessible.name: look.accessibilityLabel

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(root.look.color.r, root.look.color.g, root.look.color.b, 0.12)
        border.width: 1
        border.color: Qt.rgba(root.look.color.r, root.look.color.g, root.look.color.b, 0.3)
    }
    Row {
        id: row
        x: 7
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        VLIconView {
            anchors.verticalCenter: parent.verticalCenter
            icon: root.look.icon
            size: 11
            color: root.look.color
        }
        Text {
            objectName: "directionText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.look.text
            textFormat: Text.PlainText
            font.family: root.look.family
            font.pixelSize: root.look.fontSize
            font.weight: root.look.weight
            color: root.look.color
        }
    }
}
