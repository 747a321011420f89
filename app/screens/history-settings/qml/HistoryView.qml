import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.App
import Velmora.Design
import Velmora.Screens

// The history section: what the service kept of connections and blocked look-ups over a day,
// a week or 30 days, narrowed by filters, with the CSV export and the delete. State, loads and
// texts live in HistoryScreenModel; this file only lays them out.
Item {
    id: root
    objectName: "historyView"

    // For the screenshot run: the screen's state and actions.
    readonly property QtObject screenModel: historyModel

    HistoryScreenModel {
        id: historyModel
        objectName: "historyScreenModel"
        appModel: AppModel
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 16

        // Header.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 4
                PageTitle {
                    text: "History"
                }
                VLText {
                    text: historyModel.subtitle
                    textStyle: VLScreenText.regular13
                    color: VLScreenColor.textSecondary
                }
            }
            Item {
                Layout.fillWidth: true
            }
            VLSecondaryButton {
                id: exportButton
                objectName: "historyExport"
                Layout.alignment: Qt.AlignTop
                text: "Export"
                font.family: "Inter"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                onClicked: exportMenu.popup(exportButton, 0, exportButton.height + 4)

                Menu {
                    id: exportMenu
                    MenuItem {
                        text: "Hide addresses and host names"
                        checkable: true
                        checked: historyModel.redactExport
                        onTriggered: historyModel.redactExport = checked
                    }
                    MenuItem {
                        text: "Export as CSV\u2026"
                        onTriggered: saveDialog.open()
                    }
                }
            }
            VLSecondaryButton {
                objectName: "historyDelete"
                Layout.alignment: Qt.AlignTop
                text: "Delete history\u2026"
                onClicked: historyModel.confirmDelete = true
            }
        }

        // Filter bar: one line in a wide window; in a narrower one the controls wrap rather
        // than push the screen past the window's edge.
        Flow {
            Layout.fillWidth: true
            spacing: 12

            VLSegmented {
                options: historyModel.modeOptions
                selection: historyModel.mode
                controlHeight: 32
                onActivated: (value) => historyModel.mode = value
            }
            VLSegmented {
                options: historyModel.windowOptions
                selection: historyModel.window
                controlHeight: 32
                onActivated: (value) => historyModel.window = value
            }
            VLSegmented {
                visible: historyModel.mode === "connections"
                options: historyModel.directionOptions
                selection: historyModel.direction
                controlHeight: 32
                onActivated: (value) => historyModel.direction = value
            }
            CheckBox {
                visible: historyModel.mode === "connections"
                height: 32
                text: "Blocked only"
                font.family: "Inter"
                font.pixelSize: 12
                palette.windowText: VLScreenColor.neutral
                checked: historyModel.onlyBlocked
                onToggled: historyModel.onlyBlocked = checked
            }
            CheckBox {
                visible: historyModel.mode === "connections"
                height: 32
                text: "Kill switch and Lockdown"
                font.family: "Inter"
                font.pixelSize: 12
                palette.windowText: VLScreenColor.neutral
                checked: historyModel.onlyKillSwitch
                onToggled: historyModel.onlyKillSwitch = checked
            }
            VLSearchField {
                width: 240
                height: 32
                prompt: "Host, address or app"
                onTextChanged: historyModel.search = text
            }
        }

        // Content.
        RowLayout {
            id: connectionCards
            visible: historyModel.mode === "connections"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16

            HistoryTotalsCard {
                history: historyModel
                // 380 points, less in a narrow window so the timeline keeps room for its rows,
                // but never so little that the app names are cut to nothing.
                Layout.preferredWidth: Math.min(380, Math.round(connectionCards.width * 0.4))
                Layout.fillHeight: true
            }
            HistoryTimelineCard {
                history: historyModel
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
        HistoryLookupsCard {
            visible: historyModel.mode === "lookups"
            history: historyModel
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    VLConfirmDialog {
        id: deleteConfirmation
        objectName: "historyDeleteConfirmation"
        title: historyModel.deleteTitle
        message: historyModel.deleteMessage
        actionLabel: historyModel.deleteAction
        destructive: true
        onAccepted: historyModel.deleteHistory()
        onRejected: historyModel.confirmDelete = false
    }
    Connections {
        target: historyModel
        function onConfirmDeleteChanged() {
            if (historyModel.confirmDelete && !deleteConfirmation.opened) deleteConfirmation.open()
        }
    }

    FileDialog {
        id: saveDialog
        title: "Export as CSV"
        fileMode: FileDialog.SaveFile
        nameFilters: ["CSV files (*.csv)"]
        defaultSuffix: "csv"
        selectedFile: historyModel.exportDefaultFile
        onAccepted: historyModel.exportTo(selectedFile)
    }
}
