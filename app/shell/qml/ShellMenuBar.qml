import QtQuick
import QtQuick.Controls
import Velmora.Design

// The Go and Firewall menus with their Ctrl shortcuts.
MenuBar {
    id: bar

    background: Rectangle {
        color: VLColor.bgSunken
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: VLColor.borderSubtle
        }
    }
    delegate: MenuBarItem {
        id: item
        contentItem: VLText {
            text: item.text
            textStyle: VLTextStyle.callout
            color: item.highlighted ? VLColor.textPrimary : VLColor.textSecondary
        }
        background: Rectangle {
            color: item.highlighted ? VLColor.bgRaised : "transparent"
            radius: 6
        }
    }

    Menu {
        title: "Go"
        Repeater {
            model: shell.sections
            delegate: MenuItem {
                required property var modelData
                required property int index
                action: Action {
                    text: modelData.title
                    shortcut: "Ctrl+" + (index + 1)
                    onTriggered: shell.selectSection(modelData.name)
                }
            }
        }
        MenuSeparator {}
        Action {
            text: "Search connections"
            shortcut: "Ctrl+K"
            onTriggered: shell.focusSearch()
        }
    }
    Menu {
        title: "Firewall"
        Action {
            text: shell.lockdownMenuTitle
            shortcut: "Ctrl+Shift+L"
            onTriggered: shell.lockdownMenuAction()
        }
        Action {
            text: shell.pauseMenuTitle
            onTriggered: shell.pauseMenuAction()
        }
        MenuSeparator {}
        Action {
            text: "Restore connectivity…"
            onTriggered: shell.restoreConnectivityMenuAction()
        }
    }
}
