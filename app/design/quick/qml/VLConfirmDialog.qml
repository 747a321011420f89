import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velmora.Design

// The confirmation before a weighty action: a title, a message, "Cancel" (which changes
// nothing) and one action button, red when `destructive`. Return runs the action, Escape
// cancels; `accepted()` tells the owner to act, `rejected()` that the user declined. Place it in
// a window and call open().
T.Dialog {
    id: dialog

    readonly property QtObject theme: VLTheme.current
    property string message
    property string actionLabel: "OK"
    property bool destructive: false
    property string cancelLabel: "Cancel"

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: 380
    padding: 24
    topPadding: 20
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    font.family: "Inter"
    font.pixelSize: 13

    property bool answered: false
    onAboutToShow: {
        answered = false
        actionButton.forceActiveFocus(Qt.TabFocusReason)
    }
    onAccepted: answered = true
    onRejected: answered = true
    // Escape and a click outside close the dialog without an answer: that is a refusal.
    onClosed: if (!answered) { answered = true; rejected() }

    T.Overlay.modal: Rectangle { color: VLColor.bgScrim }

    background: Rectangle {
        radius: dialog.theme.radiusMd
        color: VLColor.bgRaised
        border.width: 1
        border.color: VLColor.borderDefault
    }

    contentItem: ColumnLayout {
        spacing: 16
        Keys.onReturnPressed: dialog.accept()
        Keys.onEnterPressed: dialog.accept()

        VLText {
            objectName: "confirmTitle"
            text: dialog.title
            textStyle: VLTextStyle.title3
            color: VLColor.textPrimary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
        }
        VLText {
            objectName: "confirmMessage"
            visible: dialog.message.length > 0
            text: dialog.message
            textStyle: VLTextStyle.callout
            color: VLColor.textTertiary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 8
            Layout.topMargin: 4
            Layout.fillWidth: true

            Item { Layout.fillWidth: true }
            VLSecondaryButton {
                objectName: "confirmCancel"
                text: dialog.cancelLabel
                Keys.onReturnPressed: dialog.reject()
                Keys.onEnterPressed: dialog.reject()
                onClicked: dialog.reject()
            }
            VLPrimaryButton {
                id: actionButton
                objectName: "confirmAction"
                text: dialog.actionLabel
                danger: dialog.destructive
                onClicked: dialog.accept()
            }
        }
    }
}
