import QtQuick
import QtQuick.Layouts
import Velmora.Design

// One rule of the app detail's rules card: its action tag, its summary (muted while switched
// off) with the end time of a temporary rule, and its delete button.
Item {
    id: row

    required property string key
    required property string action
    required property string summary
    required property string summaryColor
    required property string until
    // Runs with the rule's id.
    property var deleteAction: null

    implicitHeight: Math.max(36, content.implicitHeight + 8)

    RowLayout {
        id: content
        anchors.fill: parent
        spacing: 10

        RuleActionTag { action: row.action }
        ColumnLayout {
            spacing: 1
            Layout.fillWidth: true
            VLText {
                text: row.summary
                textStyle: VLScreenText.callout
                color: VLScreenColor[row.summaryColor]
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                maximumLineCount: 2
                Layout.fillWidth: true
            }
            VLText {
                visible: row.until !== ""
                text: row.until
                textStyle: VLScreenText.caption
                color: VLScreenColor.textSecondary
            }
        }
        VLPlainButton {
            objectName: "deleteRuleButton"
            iconName: "trash"
            iconSize: 13
            iconColor: VLScreenColor.textSecondary
            Accessible.name: "Delete rule"
            onClicked: if (typeof row.deleteAction === "function") row.deleteAction(row.key)
        }
    }
}
