import QtQuick
import QtQuick.Layouts
import Velmora.Design

// A box as wide as its container that explains a state needing attention: icon, title,
// message and up to two buttons. `action` and `dismissAction` are functions; a banner without
// `dismissAction` cannot be dismissed, and the action button needs both label and function.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    property string tone: "neutral"
    property string title
    property string message
    property var actionLabel: undefined
    property var action: null
    property var dismissAction: null
    readonly property bool showsAction: actionLabel !== undefined && actionLabel !== null
                                        && typeof action === "function"
    readonly property bool showsDismiss: typeof dismissAction === "function"

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 28

    Rectangle {
        anchors.fill: parent
        radius: root.theme.radiusMd
        color: VLDesign.toneTint(root.tone)
        border.width: 1
        border.color: VLDesign.toneOutline(root.tone)
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 12

        VLIconView {
            objectName: "bannerIcon"
            icon: VLDesign.bannerIcon(root.tone)
            size: 20
            color: VLDesign.toneMark(root.tone)
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            Text {
                text: root.title
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: VLColor.textPrimary
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            VLText {
                objectName: "bannerMessage"
                text: root.message
                textStyle: VLTextStyle.caption
                color: VLColor.textSecondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Item {
            Layout.minimumWidth: 8
            Layout.preferredWidth: 8
        }
        VLLinkButton {
            objectName: "bannerAction"
            visible: root.showsAction
            text: root.showsAction ? String(root.actionLabel) : ""
            onClicked: root.action()
        }
        VLPlainButton {
            objectName: "bannerDismiss"
            visible: root.showsDismiss
            iconName: "close"
            iconSize: 12
            iconColor: VLColor.textTertiary
            Accessible.name: "Dismiss"
            onClicked: root.dismissAction()
        }
    }
}
