import QtQuick
import QtQuick.Layouts
import Velmora.Design

// The column heads of the rules list, matching the rows' cells.
Item {
    implicitHeight: 34

    component Head: VLText {
        textStyle: VLScreenText.monoCaps
        color: VLScreenColor.textSecondary
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12

        Head { text: "ACTION"; Layout.preferredWidth: 58 }
        Head { text: "RULE"; Layout.fillWidth: true }
        Head { text: "FROM"; Layout.preferredWidth: 100 }
        Head { text: "ON"; Layout.preferredWidth: 40; horizontalAlignment: Text.AlignHCenter }
        Item { Layout.preferredWidth: 56 }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: VLScreenColor.hairline
    }
}
