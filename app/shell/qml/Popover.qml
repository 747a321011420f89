import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Velmora.Design

// The tray popover: the state at a glance, what needs action now, the last blocked
// connections, Lockdown, and the quick actions. A frameless window under the tray icon that
// hides when it loses focus.
Window {
    id: window

    property bool confirmLockdown: false
    readonly property var p: shell.popover

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: 360
    height: panel.implicitHeight
    color: VLColor.bgBase
    title: "VelmoraVPN Firewall"
    VLTheme.style: shell.popoverStyle
    VLTheme.accent: shell.accent

    onActiveChanged: if (!active && visible && hideOnDeactivate) hide()
    property bool hideOnDeactivate: true
    onVisibleChanged: if (!visible) confirmLockdown = false

    Rectangle {
        anchors.fill: parent
        color: VLColor.bgBase
        border.width: 1
        border.color: VLColor.borderDefault
    }

    PopoverPanel {
        id: panel
        width: window.width
        popover: window
    }
}
