import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// One screen in the sidebar: icon, title and its badge; selected, hovered or plain.
AbstractButton {
    id: row

    readonly property QtObject theme: VLTheme.current
    property var entry
    property bool selected: false
    property bool pointerOver: false
    signal entered()
    signal exited()

    implicitHeight: 34
    focusPolicy: Qt.TabFocus
    onClicked: shell.selectSection(entry.name)
    Accessible.name: entry.title
    Accessible.selected: selected
    ToolTip.visible: hoverArea.containsMouse
    ToolTip.delay: 800
    ToolTip.text: entry.tooltip

    background: Rectangle {
        radius: 8
        color: row.selected ? VLColor.bgRaised
                            : row.pointerOver ? Qt.rgba(0.231, 0.259, 0.322, 0.5) : "transparent"
        border.width: row.activeFocus ? 2 : 0
        border.color: VLColor.focusRing
    }
    contentItem: RowLayout {
        spacing: 10
        anchors.leftMargin: 10
        anchors.rightMargin: 10

        Item { Layout.preferredWidth: 0 }
        VLIconView {
            icon: row.entry.icon
            size: 16
            color: row.selected ? row.theme.accentColor : VLColor.textSecondary
        }
        VLText {
            Layout.fillWidth: true
            text: row.entry.title
            textStyle: VLTextStyle.callout
            weight: row.selected ? Font.DemiBold : Font.Normal
            color: row.selected ? VLColor.textPrimary : VLColor.textSecondary
            elide: Text.ElideRight
        }
        VLText {
            visible: row.entry.badge !== ""
            text: row.entry.badge
            textStyle: VLTextStyle.monoLabel
            color: row.entry.badgeAccent ? row.theme.accentColor : VLColor.textTertiary
            Accessible.name: row.entry.badgeLabel || row.entry.badge
        }
        Item { Layout.preferredWidth: 0 }
    }

    MouseArea {
        id: hoverArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        onEntered: row.entered()
        onExited: row.exited()
    }
}
