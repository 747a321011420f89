import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// An app waiting for review in the sidebar: its icon, name and "CHANGED" or "NEW".
AbstractButton {
    id: row

    readonly property QtObject theme: VLTheme.current
    property var entry

    implicitHeight: 32
    focusPolicy: Qt.TabFocus
    onClicked: shell.reviewApp(entry.appKey)
    Accessible.name: entry.name

    background: Rectangle {
        radius: 8
        color: "transparent"
        border.width: row.activeFocus ? 2 : 0
        border.color: VLColor.focusRing
    }
    contentItem: RowLayout {
        spacing: 10
        Item { Layout.preferredWidth: 0 }
        AppIconView {
            path: row.entry.path
            bundlePath: row.entry.bundlePath
            size: 18
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
        }
        VLText {
            Layout.fillWidth: true
            text: row.entry.name
            textStyle: VLTextStyle.callout
            color: VLColor.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        VLText {
            Layout.leftMargin: 4
            text: row.entry.changed ? "CHANGED" : "NEW"
            textStyle: VLTextStyle.monoLabel
            color: row.entry.changed ? VLColor.statusWarning : row.theme.accentColor
        }
        Item { Layout.preferredWidth: 0 }
    }
}
