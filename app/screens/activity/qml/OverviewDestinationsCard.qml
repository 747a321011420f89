import QtQuick
import QtQuick.Layouts
import Velmora.Design

// "Where your computer is connecting": the live destinations of the chosen direction, the most
// traffic first, as many of the eight as the card has room for; an empty state without any.
VLCard {
    id: card

    required property QtObject face

    padding: 18

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            Layout.fillWidth: true

            CardTitle {
                text: "Where your computer is connecting"
            }
            Item {
                Layout.fillWidth: true
            }
            VLSegmented {
                objectName: "destinationFilter"
                options: [
                    { value: "", title: "All" },
                    { value: "outbound", title: "Outbound" },
                    { value: "inbound", title: "Inbound" }
                ]
                selection: card.face.filter
                mono: false
                controlHeight: 32
                onActivated: (value) => card.face.filter = value
            }
        }
        Item {
            id: listArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: empty.visible ? empty.implicitHeight : 0
            clip: true

            // Whole rows only: those that do not fit are left out rather than cut.
            readonly property real rowHeight: rows.count > 0 && rows.itemAt(0)
                                              ? rows.itemAt(0).implicitHeight : 52
            readonly property int fitting: Math.max(1, Math.floor((height + 1) / rowHeight))

            Column {
                width: parent.width

                Repeater {
                    id: rows
                    model: card.face.destinations
                    Column {
                        id: slot
                        required property var row
                        required property int index
                        width: parent.width
                        visible: index < listArea.fitting

                        OverviewDestinationRow {
                            width: parent.width
                            entry: slot.row
                            onOpened: (destination) => card.face.openDestination(destination)
                        }
                        RowDivider {
                            width: parent.width
                            visible: slot.index < Math.min(rows.count, listArea.fitting) - 1
                        }
                    }
                }
            }
            EmptyStateView {
                id: empty
                objectName: "destinationsEmpty"
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width
                visible: rows.count === 0
                icon: "globe"
                text: card.face.destinationsEmptyText
            }
        }
        VLLinkButton {
            text: "See all live connections"
            onClicked: card.face.openSection("connections")
        }
    }
}
