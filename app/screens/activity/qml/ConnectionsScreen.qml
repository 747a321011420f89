import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import Velmora.Design
import Velmora.Screens

// The live connections screen: title and search, the direction and result filters, grouping
// by app and the count line, then the list (flat or grouped) with the detail pane of the
// selected record beside it. Every text and decision comes from the list model and the
// details face; this file only lays them out.
Item {
    id: screen

    readonly property QtObject theme: VLTheme.current

    function takeFocusRequest() {
        if (AppModel.searchFocusRequested && AppModel.takeSearchFocusRequest())
            search.fieldFocus = true
    }

    ConnectionsListModel {
        id: list
        objectName: "connectionsList"
        appModel: AppModel
    }
    ConnectionDetailsFace {
        id: details
        objectName: "connectionDetails"
        appModel: AppModel
    }
    Connections {
        target: AppModel
        function onHandoffsChanged() { screen.takeFocusRequest() }
    }
    Component.onCompleted: takeFocusRequest()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 16

        // Header.
        RowLayout {
            Layout.fillWidth: true
            spacing: 16
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                PageTitle { text: list.title }
                VLText {
                    Layout.fillWidth: true
                    text: list.subtitle
                    textStyle: VLScreenText.callout
                    color: VLScreenColor.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            VLSearchField {
                id: search
                objectName: "connectionsSearch"
                Layout.preferredWidth: 320
                Layout.alignment: Qt.AlignTop
                prompt: list.searchPrompt
                shortcutHint: list.searchHint
                text: AppModel.searchText
                onTextChanged: if (text !== AppModel.searchText) AppModel.searchText = text
            }
        }
        // Controls.
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            VLSegmented {
                objectName: "directionFilter"
                options: list.directionOptions
                selection: list.direction
                controlHeight: 32
                onActivated: (value) => list.direction = value
            }
            VLSegmented {
                objectName: "verdictFilter"
                options: list.verdictOptions
                selection: list.verdict
                controlHeight: 32
                onActivated: (value) => list.verdict = value
            }
            CheckBox {
                id: grouping
                objectName: "groupByApp"
                text: list.groupLabel
                checked: list.grouped
                font.family: "Inter"
                font.pixelSize: 12
                onToggled: list.grouped = checked
                contentItem: Text {
                    leftPadding: grouping.indicator.width + grouping.spacing
                    text: grouping.text
                    textFormat: Text.PlainText
                    font: grouping.font
                    color: VLScreenColor.neutral
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Item { Layout.fillWidth: true }
            VLText {
                objectName: "countLine"
                text: list.countLine
                textStyle: VLScreenText.monoCaption
                color: VLScreenColor.textSecondary
            }
        }
        // The list and the detail pane.
        Item {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true

            // 0 without a detail pane, 1 with it; the detail pane slides in from the trailing edge
            // while it fades in, and leaves the same way.
            property real detailShare: details.present ? 1 : 0
            Behavior on detailShare {
                NumberAnimation {
                    duration: screen.theme.isGlass ? 450 : 250
                    easing.type: screen.theme.isGlass ? Easing.OutBack : Easing.OutCubic
                    easing.overshoot: 0.6
                }
            }

            ListSurface {
                id: card
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: parent.width - Math.max(0, area.detailShare) * (340 + 16)
                // Too narrow for every column: the route and data columns step aside.
                readonly property bool narrow: width < 720

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    // Column heads.
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 34
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            spacing: 12
                            Repeater {
                                model: list.columnHeads
                                delegate: VLText {
                                    required property var modelData
                                    visible: !(modelData.narrowHides && card.narrow)
                                    Layout.preferredWidth: modelData.width > 0 ? modelData.width : 0
                                    Layout.minimumWidth: modelData.width > 0 ? modelData.width : 0
                                    Layout.maximumWidth: modelData.width > 0 ? modelData.width
                                                                             : Number.POSITIVE_INFINITY
                                    Layout.fillWidth: modelData.width === 0
                                    horizontalAlignment: modelData.trailing ? Text.AlignRight
                                                                            : Text.AlignLeft
                                    text: modelData.title
                                    textStyle: VLScreenText.monoCaps
                                    color: VLScreenColor.textSecondary
                                }
                            }
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: VLScreenColor.hairline
                        }
                    }
                    ListView {
                        id: rows
                        objectName: "connectionsRows"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        visible: list.listedCount > 0
                        clip: true
                        model: list
                        boundsBehavior: Flickable.StopAtBounds
                        reuseItems: true
                        ScrollBar.vertical: ScrollBar {}
                        // The card's rounded corners stay clear of the rows.
                        Layout.bottomMargin: card.cornerClearance

                        delegate: Loader {
                            id: entryLoader
                            required property var model
                            required property int index
                            width: ListView.view.width
                            sourceComponent: model.kind === "header" ? headerComponent : rowComponent
                        }
                    }
                    EmptyStateView {
                        objectName: "connectionsEmpty"
                        Layout.fillWidth: true
                        visible: list.listedCount === 0
                        icon: "connections"
                        text: list.emptyText
                        actionLabel: list.emptyActionLabel
                        action: list.emptyActionLabel !== undefined ? function() { list.clearSearch() }
                                                                    : null
                    }
                    Item {
                        Layout.fillHeight: true
                        visible: list.listedCount === 0
                    }
                }
            }
            ConnectionDetailPane {
                objectName: "detailPane"
                face: details
                width: 340
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                x: parent.width - 340 * Math.max(0, area.detailShare)
                   + (1 - Math.min(1, area.detailShare)) * 40
                opacity: Math.min(1, Math.max(0, area.detailShare))
                visible: area.detailShare > 0.001
            }
        }
    }

    Component {
        id: headerComponent
        AppGroupHeader {
            // The loader lets go of its model before it destroys the header.
            entry: parent && parent.model ? parent.model : ({})
            onToggled: list.toggleExpanded(entry.appKey)
        }
    }
    Component {
        id: rowComponent
        ConnectionRow {
            entry: parent && parent.model ? parent.model : ({})
            narrow: card.narrow
            seenAsTooltip: list.seenAsTooltip
            onClicked: list.toggleSelection(entry.recordID)
            onMenuRequested: (x, y) => menu.openFor(entry.recordID, this, x, y)
        }
    }
    Menu {
        id: menu
        objectName: "connectionMenu"
        property string recordID

        function openFor(recordID, item, x, y) {
            while (count > 0) takeItem(0).destroy()
            menu.recordID = recordID
            for (const entry of list.contextMenu(recordID)) {
                if (entry.action === "divider")
                    addItem(separatorComponent.createObject(menu))
                else
                    addItem(itemComponent.createObject(menu, { text: entry.title,
                                                               menuAction: entry.action }))
            }
            popup(item, x, y)
        }
    }
    Component {
        id: itemComponent
        MenuItem {
            property string menuAction
            onTriggered: list.trigger(menu.recordID, menuAction)
        }
    }
    Component {
        id: separatorComponent
        MenuSeparator {}
    }
}
