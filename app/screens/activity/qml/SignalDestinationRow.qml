import QtQuick
import QtQuick.Layouts
import Velmora.Design

// One live destination of the signal board: the destination, its direction and its data, or
// "BLK" when anything to it was blocked.
Item {
    id: row

    property var entry

    implicitHeight: 38

    RowLayout {
        anchors.fill: parent
        spacing: 10

        VLText {
            Layout.fillWidth: true
            text: row.entry.destination
            textStyle: VLScreenText.monoCaption
            color: VLScreenColor.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        VLText {
            text: row.entry.directionMark
            textStyle: VLScreenText.monoCaption
            color: row.entry.direction === "inbound" ? VLScreenColor.inbound : VLScreenColor.outbound
        }
        VLText {
            Layout.preferredWidth: 64
            horizontalAlignment: Text.AlignRight
            text: row.entry.data
            textStyle: VLScreenText.monoCaption
            color: row.entry.dataBlocked ? VLScreenColor.danger : VLScreenColor.textSecondary
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: VLScreenColor.divider
    }
}
