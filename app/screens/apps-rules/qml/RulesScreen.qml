import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.Design
import Velmora.App
import Velmora.Screens

// The rules screen: every rule in the order it is applied, with search, the action filter,
// switches, the editor sheet, the rules file and the reset. State lives in the face and dies
// with the screen.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current

    RulesScreenFace {
        id: face
    }
    // A request made while the screen was being built is taken once it exists.
    Component.onCompleted: face.takeNewRuleRequest()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 16

        // Header.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                spacing: 4
                Layout.alignment: Qt.AlignTop
                PageTitle {
                    text: "Rules"
                }
                VLText {
                    text: "Listed in the order they're applied. The first rule that matches a connection decides it."
                    textStyle: VLScreenText.callout
                    color: VLScreenColor.textSecondary
                }
            }
            Item { Layout.fillWidth: true }
            VLSecondaryButton {
                id: moreButton
                objectName: "moreButton"
                text: "More"
                font.weight: Font.DemiBold
                Layout.alignment: Qt.AlignTop
                onClicked: moreMenu.popup(moreButton, 0, moreButton.height + 4)

                Menu {
                    id: moreMenu
                    VLMenuItem {
                        text: "Import rules\u2026"
                        onTriggered: importDialog.open()
                    }
                    VLMenuItem {
                        text: "Export rules\u2026"
                        onTriggered: exportDialog.open()
                    }
                    MenuSeparator {}
                    VLMenuItem {
                        text: "Reset rules and settings to defaults\u2026"
                        destructive: true
                        onTriggered: resetDialog.open()
                    }
                }
            }
            VLPrimaryButton {
                objectName: "addRuleButton"
                text: "Add rule"
                Layout.alignment: Qt.AlignTop
                onClicked: face.addRule()
            }
        }

        // Controls.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            VLSearchField {
                objectName: "rulesSearch"
                Layout.preferredWidth: 280
                prompt: "Search rules"
                onTextChanged: face.query = text
            }
            VLSegmented {
                objectName: "actionFilter"
                controlHeight: 32
                options: [{ value: "", title: "All" }, { value: "allow", title: "Allow" },
                          { value: "ask", title: "Ask" }, { value: "block", title: "Block" }]
                selection: face.actionFilter
                onActivated: (value) => face.actionFilter = value
            }
            Item { Layout.fillWidth: true }
            VLLinkButton {
                objectName: "precedenceToggle"
                text: face.precedenceToggleText
                onClicked: face.showPrecedence = !face.showPrecedence
            }
        }

        // Body.
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16

            ListSurface {
                id: rulesCard
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    RulesColumnHeader {
                        Layout.fillWidth: true
                    }
                    ListView {
                        id: list
                        objectName: "rulesList"
                        visible: !face.empty
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        // The card's rounded corners stay clear of the rows.
                        Layout.bottomMargin: rulesCard.cornerClearance
                        clip: true
                        model: face.rows
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollIndicator.vertical: ScrollIndicator { active: true }
                        delegate: RuleRow {
                            width: ListView.view.width
                            onEditRequested: face.editRule(ruleID)
                            onDeleteRequested: face.deleteRule(ruleID)
                            onSwitched: (on) => face.setRuleEnabled(ruleID, on)
                        }
                    }
                    EmptyStateView {
                        objectName: "rulesEmpty"
                        visible: face.empty
                        Layout.fillWidth: true
                        icon: "rules"
                        text: face.emptyText
                        actionLabel: "Add rule"
                        action: function() { face.addRule() }
                    }
                    Item {
                        visible: face.empty
                        Layout.fillHeight: true
                    }
                }
            }
            RulesPrecedencePanel {
                visible: face.showPrecedence
                Layout.preferredWidth: 320
                Layout.alignment: Qt.AlignTop
                lines: face.precedenceLines
                footnote: face.precedenceFootnote
            }
        }
    }

    RuleEditorSheet {
        id: editorSheet
        editor: face.editor
    }

    VLConfirmDialog {
        id: resetDialog
        objectName: "resetDialog"
        title: face.resetTitle
        message: face.resetMessage
        actionLabel: "Reset"
        destructive: true
        onAccepted: face.resetToDefaults()
    }

    VLConfirmDialog {
        id: replaceDialog
        objectName: "replaceDialog"
        title: face.replaceTitle
        message: face.replaceMessage
        actionLabel: face.replaceButton
        onAccepted: face.confirmImport()
        onRejected: face.dropImport()
    }
    Connections {
        target: face
        function onPendingImportChanged() {
            if (face.hasPendingImport && !replaceDialog.opened) replaceDialog.open()
        }
    }

    FileDialog {
        id: exportDialog
        title: "Export rules"
        fileMode: FileDialog.SaveFile
        nameFilters: ["JSON files (*.json)"]
        defaultSuffix: "json"
        selectedFile: face.exportProposal
        onAccepted: face.exportTo(selectedFile.toString())
    }
    FileDialog {
        id: importDialog
        title: "Import rules"
        fileMode: FileDialog.OpenFile
        nameFilters: ["JSON files (*.json)"]
        onAccepted: face.importFrom(selectedFile.toString())
    }
}
