import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// One rule of the rules list: its action tag, the app icon, summary and detail, where it came
// from, its switch and the edit and delete buttons. A double click anywhere opens the editor.
Item {
    id: row

    required property string ruleID
    required property string action
    required property string summary
    required property string detail
    required property string provenance
    required property bool ruleEnabled
    required property bool showsIcon
    required property string appPath
    required property string bundlePath

    signal editRequested()
    signal deleteRequested()
    signal switched(bool on)

    implicitHeight: Math.max(48, cells.implicitHeight + 16)

    MouseArea {
        anchors.fill: parent
        onDoubleClicked: row.editRequested()
    }

    RowLayout {
        id: cells
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12

        RuleActionTag {
            action: row.action
            Layout.preferredWidth: 58
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            AppIconView {
                visible: row.showsIcon
                size: 20
                path: row.appPath
                bundlePath: row.bundlePath
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1

                VLText {
                    objectName: "ruleSummary"
                    Layout.fillWidth: true
                    text: row.summary
                    textStyle: VLScreenText.callout
                    color: row.ruleEnabled ? VLScreenColor.textPrimary : VLScreenColor.textMuted
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                VLText {
                    objectName: "ruleDetail"
                    visible: row.detail !== ""
                    Layout.fillWidth: true
                    text: row.detail
                    textStyle: VLScreenText.caption
                    color: VLScreenColor.textSecondary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
        }
        VLText {
            Layout.preferredWidth: 100
            text: row.provenance
            textStyle: VLScreenText.caption
            color: VLScreenColor.textSecondary
            elide: Text.ElideRight
        }
        Item {
            Layout.preferredWidth: 40
            Layout.preferredHeight: ruleSwitch.implicitHeight
            Switch {
                id: ruleSwitch
                objectName: "ruleSwitch"
                anchors.centerIn: parent
                scale: 0.75
                checked: row.ruleEnabled
                Accessible.name: "Rule on"
                // The switch shows the policy's value: a flip asks for the change, and the
                // reply's policy sets it.
                onToggled: {
                    const wanted = checked
                    checked = Qt.binding(() => row.ruleEnabled)
                    row.switched(wanted)
                }
            }
        }
        Row {
            Layout.preferredWidth: 56
            spacing: 4
            VLPlainButton {
                objectName: "editRule"
                iconName: "settings"
                iconSize: 13
                iconColor: VLScreenColor.neutral
                Accessible.name: "Edit rule"
                onClicked: row.editRequested()
            }
            VLPlainButton {
                objectName: "deleteRule"
                iconName: "trash"
                iconSize: 13
                iconColor: VLScreenColor.neutral
                Accessible.name: "Delete rule"
                onClicked: row.deleteRequested()
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: VLScreenColor.divider
    }
}
