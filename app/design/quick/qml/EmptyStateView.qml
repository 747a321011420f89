import QtQuick
import Velmora.Design

// What a list shows when it has nothing to show: an icon, a sentence and, when both a label
// and an `action` function are given, one button. At most 360 points wide, centred.
Item {
    id: root

    property string icon: "search"
    property string text
    property var actionLabel: undefined
    property var action: null
    readonly property bool showsButton: actionLabel !== undefined && actionLabel !== null
                                        && typeof action === "function"

    implicitWidth: Math.min(360, Math.max(sentence.implicitWidth, button.implicitWidth)) + 64
    implicitHeight: block.implicitHeight + 64

    Column {
        id: block
        width: Math.min(360, Math.max(0, root.width - 64))
        anchors.horizontalCenter: parent.horizontalCenter
        y: 32
        spacing: 12

        VLIconView {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: root.icon
            size: 22
            color: VLColor.textTertiary
        }
        VLText {
            id: sentence
            width: Math.min(implicitWidth, parent.width)
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.text
            textStyle: VLTextStyle.callout
            color: VLColor.textSecondary
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        VLSecondaryButton {
            id: button
            objectName: "emptyStateButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.showsButton
            text: root.showsButton ? String(root.actionLabel) : ""
            onClicked: root.action()
        }
    }
}
