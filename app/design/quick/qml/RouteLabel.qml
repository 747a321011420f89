import QtQuick
import Velmora.Design

// A dot and a short text saying where a connection goes. Reads `scope` and `route` of `record`
// (case names of the connection's scope and route); both can also be set directly.
Item {
    id: root

    property var record: null
    property string scope: record && record.scope !== undefined ? String(record.scope) : "unknown"
    property string route: record && record.route !== undefined ? String(record.route) : "unknown"
    readonly property var look: VLDesign.routeLabel(scope, route)

    implicitWidth: 10 + routeText.implicitWidth
    implicitHeight: routeText.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: look.text

    Row {
        id: row
        spacing: 5

        Rectangle {
            objectName: "routeDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 5
            height: 5
            radius: 2.5
            color: root.look.dot
        }
        VLText {
            id: routeText
            objectName: "routeText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, root.width - 10))
            text: root.look.text
            textStyle: VLTextStyle.caption
            color: VLColor.textTertiary
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
