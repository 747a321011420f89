import QtQuick
import QtQuick.Layouts
import Velmora.Design

// The model's toast as a capsule over the bottom of the window; it slides in and out with a
// fade and leaves when the model clears it.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    readonly property var toast: shell.toast
    property var shown: ({ visible: false })

    implicitWidth: capsule.implicitWidth
    implicitHeight: capsule.implicitHeight
    Accessible.role: Accessible.AlertMessage
    Accessible.name: shown.message || ""

    onToastChanged: if (toast.visible) shown = toast

    Rectangle {
        id: capsule
        implicitWidth: row.implicitWidth + 32
        implicitHeight: row.implicitHeight + 20
        radius: height / 2
        color: VLColor.bgRaised2
        border.width: 1
        border.color: VLColor.borderDefault
        opacity: root.toast.visible ? 1 : 0
        y: root.toast.visible ? 0 : 40

        Behavior on opacity {
            NumberAnimation { duration: root.theme.isGlass ? 450 : 250; easing.type: Easing.OutCubic }
        }
        Behavior on y {
            NumberAnimation { duration: root.theme.isGlass ? 450 : 250; easing.type: Easing.OutBack }
        }

        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 10

            VLIconView {
                icon: root.shown.tone === "danger" ? "alert" : "check"
                size: 14
                color: root.shown.tone === "danger" ? VLColor.statusDanger
                                                    : root.shown.tone === "neutral" ? VLColor.textTertiary
                                                                                    : VLDesign.toneMark(root.shown.tone || "neutral")
            }
            VLText {
                text: root.shown.message || ""
                textStyle: VLTextStyle.callout
                color: VLColor.textPrimary
            }
        }
    }
}
