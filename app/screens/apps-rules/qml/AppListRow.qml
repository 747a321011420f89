import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// One app of the apps list: icon, name with its CHANGED or NEW badge, the last-seen line, and
// the app-wide permission of each direction. It only presents; the list selects on a click.
AbstractButton {
    id: row

    readonly property QtObject theme: VLTheme.current
    required property string key
    required property string name
    required property string badge
    required property string badgeColor
    required property string subtitle
    required property string path
    required property string bundlePath
    required property bool selected
    required property string outMark
    required property string outColor
    required property string outSpoken
    required property string inMark
    required property string inColor
    required property string inSpoken

    implicitHeight: 52
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: name + ", " + subtitle + ", " + outSpoken + ", " + inSpoken
    Accessible.selected: selected

    background: Item {
        Rectangle {
            anchors.fill: parent
            visible: row.selected
            color: row.theme.accentColor
            opacity: row.theme.isGlass ? 0.08 : 0.1
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: VLScreenColor.divider
        }
        VLFocusRing { shown: row.visualFocus; gap: -2; radius: 6 }
    }
    contentItem: RowLayout {
        spacing: 10

        Item { Layout.preferredWidth: 2 }
        AppIconView {
            path: row.path
            bundlePath: row.bundlePath
            size: 28
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Text {
                    text: row.name
                    textFormat: Text.PlainText
                    font: VLDesign.font("Inter", 13, Font.DemiBold)
                    color: VLScreenColor.textPrimary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: implicitWidth > width
                    Layout.maximumWidth: implicitWidth
                }
                VLText {
                    visible: row.badge !== ""
                    text: row.badge
                    textStyle: VLScreenText.monoCaps
                    color: row.badgeColor === "accent" ? row.theme.accentColor
                           : row.badgeColor !== "" ? VLScreenColor[row.badgeColor] : "transparent"
                }
                Item { Layout.fillWidth: true }
            }
            VLText {
                text: row.subtitle
                textStyle: VLScreenText.caption
                color: VLScreenColor.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
        }
        Item { Layout.preferredWidth: 4 }
        AppPermissionBadge {
            direction: "outbound"
            mark: row.outMark
            markColor: VLScreenColor[row.outColor]
            spoken: row.outSpoken
        }
        AppPermissionBadge {
            direction: "inbound"
            mark: row.inMark
            markColor: VLScreenColor[row.inColor]
            spoken: row.inSpoken
        }
        Item { Layout.preferredWidth: 2 }
    }
}
