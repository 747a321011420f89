import QtQuick
import QtQuick.Layouts
import Velmora.Design

// One decision of the signal overview's log: the time it started, ✓ ✕ or …, and the app with
// where it went; a click opens the live connections with that record selected.
Item {
    id: row

    property var entry

    signal opened(string id)

    implicitHeight: Math.max(30, line.implicitHeight + 12)

    RowLayout {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        VLText {
            Layout.alignment: Qt.AlignBaseline
            text: row.entry.time
            textStyle: VLScreenText.monoCaption
            color: VLScreenColor.textSecondary
        }
        VLText {
            Layout.alignment: Qt.AlignBaseline
            text: row.entry.mark
            textStyle: VLScreenText.monoCaption
            color: VLDesign.toneColor(row.entry.markTone)
        }
        VLText {
            Layout.alignment: Qt.AlignBaseline
            Layout.fillWidth: true
            text: row.entry.description
            textStyle: VLScreenText.monoCaption
            color: row.entry.blocked ? VLScreenColor.danger : VLScreenColor.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: VLScreenColor.divider
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.opened(row.entry.key)
    }
}
