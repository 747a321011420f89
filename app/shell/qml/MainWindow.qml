import QtQuick
import QtQuick.Controls
import Velmora.Design

// The main window: the root view under the Go and Firewall menus, themed from the preferences.
ApplicationWindow {
    id: window

    title: "VelmoraVPN Firewall"
    width: 1200
    height: 760
    minimumWidth: 1000
    minimumHeight: 640
    color: VLColor.bgBase
    VLTheme.style: shell.style
    VLTheme.accent: shell.accent

    menuBar: ShellMenuBar {}

    RootView {
        anchors.fill: parent
    }
}
