import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// One destination of the app detail's list: direction, destination with its scope, count and
// last time, the blocked count, the traffic, and the menu that makes a quick rule for it.
Item {
    id: row

    required property string key
    required property string direction
    required property string destination
    required property string subtitle
    required property string blocked
    required property string traffic
    required property string menuLabel
    required property bool offersRule
    required property var items
    // Runs with the row's key and the chosen action.
    property var quickRuleAction: null

    implicitHeight: Math.max(46, content.implicitHeight + 12)

    RowLayout {
        id: content
        anchors.fill: parent
        spacing: 12

        DirectionBadge {
            direction: row.direction
            compact: true
        }
        ColumnLayout {
            spacing: 1
            Layout.fillWidth: true
            Text {
                text: row.destination
                textFormat: Text.PlainText
                font: VLDesign.font("Inter", 13, Font.DemiBold)
                color: VLScreenColor.textPrimary
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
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
        VLText {
            visible: row.blocked !== ""
            text: row.blocked
            textStyle: VLScreenText.caption
            color: VLScreenColor.danger
        }
        VLText {
            text: row.traffic
            textStyle: VLScreenText.monoCaption
            color: VLScreenColor.textSecondary
            horizontalAlignment: Text.AlignRight
            Layout.preferredWidth: 80
        }
        Item {
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            VLPlainButton {
                id: menuButton
                objectName: "quickRuleButton"
                anchors.centerIn: parent
                visible: row.offersRule
                iconName: "settings"
                iconSize: 13
                iconColor: VLScreenColor.neutral
                Accessible.name: row.menuLabel
                onClicked: menu.popup(menuButton, 0, menuButton.height)
            }
            Menu {
                id: menu
                Repeater {
                    model: row.items
                    MenuItem {
                        required property var modelData
                        text: modelData.title
                        onTriggered: if (typeof row.quickRuleAction === "function")
                                         row.quickRuleAction(row.key, modelData.action)
                    }
                }
            }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: VLScreenColor.divider
    }
}
