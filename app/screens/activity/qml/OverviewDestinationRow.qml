import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velmora.Design

// One live destination of the glass overview: up to three stacked app icons, the destination
// with its apps, scope and connections, the direction and the traffic (or what was blocked).
// A click asks for the live connections searched for it.
T.AbstractButton {
    id: control

    property var entry

    signal opened(string destination)

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight + 16
    focusPolicy: Qt.TabFocus
    Accessible.name: entry.accessibleName
    onClicked: opened(entry.destination)

    background: Rectangle {
        radius: 8
        color: "transparent"
        border.width: control.activeFocus ? 2 : 0
        border.color: VLColor.focusRing
    }
    contentItem: RowLayout {
        id: content
        spacing: 12

        Item {
            // A box as wide for one icon as for three, so every name starts at the same place.
            Layout.preferredWidth: 44
            Layout.preferredHeight: 24

            Repeater {
                model: control.entry.icons
                AppIconView {
                    required property var modelData
                    required property int index
                    x: 9 * index
                    width: 24
                    height: 24
                    path: modelData.path
                    bundlePath: modelData.bundlePath
                    size: 24
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: control.entry.destination
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: VLScreenColor.textPrimary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            VLText {
                Layout.fillWidth: true
                text: control.entry.detail
                textStyle: VLScreenText.caption
                color: VLScreenColor.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Item {
            Layout.minimumWidth: 6
        }
        ColumnLayout {
            spacing: 3

            DirectionBadge {
                Layout.alignment: Qt.AlignRight
                direction: control.entry.direction
                compact: true
            }
            VLText {
                Layout.alignment: Qt.AlignRight
                text: control.entry.traffic
                textStyle: control.entry.trafficBlocked ? VLScreenText.caption : VLScreenText.monoCaption
                color: control.entry.trafficBlocked ? VLScreenColor.danger : VLScreenColor.textSecondary
            }
        }
    }
}
