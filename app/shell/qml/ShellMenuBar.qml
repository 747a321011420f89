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
        // One item per section, in their order; Ctrl and the position's digit.
        Action {
            text: shell.sections[0].title
            shortcut: "Ctrl+1"
            onTriggered: shell.selectSectionAt(0)
        }
        Action {
            text: shell.sections[1].title
            shortcut: "Ctrl+2"
            onTriggered: shell.selectSectionAt(1)
        }
        Action {
            text: shell.sections[2].title
            shortcut: "Ctrl+3"
            onTriggered: shell.selectSectionAt(2)
        }
        Action {
            text: shell.sections[3].title
            shortcut: "Ctrl+4"
            onTriggered: shell.selectSectionAt(3)
        }
        Action {
            text: shell.sections[4].title
            shortcut: "Ctrl+5"
            onTriggered: shell.selectSectionAt(4)
        }
        Action {
            text: shell.sections[5].title
            shortcut: "Ctrl+6"
            onTriggered: shell.selectSectionAt(5)
        }
        Action {
            text: shell.sections[6].title
            shortcut: "Ctrl+7"
            onTriggered: shell.selectSectionAt(6)
        }
        Action {
            text: shell.sections[7].title
            shortcut: "Ctrl+8"
            onTriggered: shell.selectSectionAt(7)
        }
        Action {
            text: shell.sections[8].title
            shortcut: "Ctrl+9"
            onTriggered: shell.selectSectionAt(8)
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
