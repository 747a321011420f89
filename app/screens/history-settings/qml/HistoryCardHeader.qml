import QtQuick
import QtQuick.Layouts
import Velmora.Design

// The header row every history card starts with: its title, an optional trailing note, and
// room at the end for a control.
Item {
    id: root

    property string title
    property var trailing: undefined
    default property alias end: endSlot.data

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 24

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 8

        CardTitle {
            text: root.title
            trailing: root.trailing
        }
        Item {
            Layout.fillWidth: true
        }
        Row {
            id: endSlot
        }
    }
}
