import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// The detail pane of the selected connection beside the list: who connected and how that
// program is signed, what the firewall did and why, the details, and the changes for next
// time. `face` is the screen's ConnectionDetailsFace; it holds every text and action.
ListSurface {
    id: pane

    property var face

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 36
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: 18
            y: 18
            width: scroller.width - 36
            spacing: 16

            // Header: icon, name and signer, close button.
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                AppIconView {
                    Layout.alignment: Qt.AlignTop
                    path: pane.face.appPath
                    bundlePath: pane.face.bundlePath
                    size: 40
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 3
                    VLText {
                        Layout.fillWidth: true
                        text: pane.face.appName
                        textStyle: VLScreenText.headline
                        color: VLScreenColor.textPrimary
                        wrapMode: Text.Wrap
                    }
                    VLText {
                        Layout.fillWidth: true
                        text: pane.face.signerText
                        textStyle: VLScreenText.caption
                        color: VLScreenColor.textSecondary
                        wrapMode: Text.Wrap
                    }
                }
                VLPlainButton {
                    objectName: "detailsClose"
                    Layout.alignment: Qt.AlignTop
                    iconName: "close"
                    iconSize: 12
                    iconColor: VLScreenColor.textSecondary
                    Accessible.name: pane.face.texts.close
                    onClicked: pane.face.close()
                }
            }
            // Badges.
            Row {
                spacing: 8
                DirectionBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    direction: pane.face.direction
                    compact: false
                }
                VerdictChip {
                    anchors.verticalCenter: parent.verticalCenter
                    verdict: pane.face.verdict
                }
                StatusChip {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: pane.face.showsClosedChip
                    label: pane.face.texts.closed
                    tone: "neutral"
                    tinted: false
                }
            }
            // Why.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: why.implicitHeight + 24
                radius: pane.glass ? 10 : 6
                color: Qt.rgba(VLScreenColor.raised.r, VLScreenColor.raised.g,
                               VLScreenColor.raised.b, 0.5)
                ColumnLayout {
                    id: why
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 6
                    SectionLabel { text: pane.face.texts.why }
                    TextEdit {
                        objectName: "detailsReason"
                        Layout.fillWidth: true
                        text: pane.face.reason
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font: VLScreenText.callout.font
                        color: VLScreenColor.neutral
                        selectionColor: VLColor.actionPrimary
                        selectedTextColor: VLColor.textOnAction
                    }
                }
            }
            DataList {
                Layout.fillWidth: true
                rows: pane.face.rows
            }
            // Changes for next time.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                SectionLabel { text: pane.face.texts.actions }
                VLPrimaryButton {
                    objectName: "detailsAllow"
                    visible: pane.face.offersAllow
                    Layout.maximumWidth: content.width
                    text: pane.face.destinationButton
                    onClicked: pane.face.destinationAction()
                }
                VLSecondaryButton {
                    objectName: "detailsBlock"
                    visible: !pane.face.offersAllow
                    Layout.maximumWidth: content.width
                    text: pane.face.destinationButton
                    onClicked: pane.face.destinationAction()
                }
                VLSecondaryButton {
                    objectName: "detailsDirection"
                    Layout.maximumWidth: content.width
                    text: pane.face.directionButton
                    onClicked: pane.face.blockDirection()
                }
                VLLinkButton {
                    objectName: "detailsApps"
                    text: pane.face.appsLink
                    onClicked: pane.face.openInApps()
                }
                VLText {
                    Layout.fillWidth: true
                    text: pane.face.texts.note
                    textStyle: VLScreenText.caption
                    color: VLScreenColor.textSecondary
                    wrapMode: Text.Wrap
                }
            }
            // Path.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                SectionLabel { text: pane.face.texts.path }
                TextEdit {
                    objectName: "detailsPath"
                    Layout.fillWidth: true
                    text: pane.face.appPath
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font: VLScreenText.monoCaption.font
                    color: VLScreenColor.textSecondary
                    selectionColor: VLColor.actionPrimary
                    selectedTextColor: VLColor.textOnAction
                }
            }
        }
    }
}
