import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Velmora.Design

// The sheet that names a known network: the field starts with its current name; Save sends the
// text exactly as typed, Cancel (or Escape) closes without sending.
T.Popup {
    id: sheet

    required property QtObject face
    readonly property QtObject theme: VLTheme.current

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: 380
    padding: 24
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    onAboutToShow: nameField.forceActiveFocus()
    onClosed: if (face.renaming) face.cancelRename()

    T.Overlay.modal: Rectangle { color: VLColor.bgScrim }
    background: Rectangle {
        radius: sheet.theme.radiusMd
        color: VLScreenColor.background
        border.width: 1
        border.color: VLColor.borderDefault
    }

    contentItem: ColumnLayout {
        spacing: 14

        VLText {
            text: sheet.face.texts.renameTitle
            textStyle: VLScreenText.semibold17
            color: VLScreenColor.textPrimary
        }
        TextField {
            id: nameField
            objectName: "renameField"
            placeholderText: sheet.face.texts.renamePlaceholder
            text: sheet.face.newName
            Layout.fillWidth: true
            onTextEdited: sheet.face.newName = text
            onAccepted: sheet.face.saveRename()
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            VLSecondaryButton {
                text: "Cancel"
                onClicked: sheet.face.cancelRename()
            }
            VLPrimaryButton {
                text: "Save"
                onClicked: sheet.face.saveRename()
            }
        }
    }
}
