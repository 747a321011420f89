import QtQuick
import Velmora.Design

// The window's passing message: an icon and the text on a raised capsule. `tone` is a Tone case
// name; a danger toast shows the alert in the deep red, every other tone the check mark in its
// colour. The shell places it over the bottom centre, VLShell.toastBottomSpace above the edge.
Item {
    id: root

    property string message
    property string tone: "neutral"
    readonly property var look: VLDesign.toast(tone)

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 20
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: VLShell.toastFill
        border.width: 1
        border.color: VLShell.toastOutline
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 10

        VLIconView {
            objectName: "toastIcon"
            anchors.verticalCenter: parent.verticalCenter
            icon: root.look.icon
            size: 14
            color: root.look.iconColor
        }
        VLText {
            objectName: "toastMessage"
            anchors.verticalCenter: parent.verticalCenter
            text: root.message
            textStyle: VLTextStyle.callout
            color: VLColor.textPrimary
        }
    }
}
