import QtQuick
import QtQuick.Layouts
import Velmora.Design

// "Where your computer is connecting": the live destinations of the chosen direction, the most
// traffic first, at most eight; an empty state without any.
VLCard {
    id: card

    required property QtObject face

    padding: 18

    contentItem: ColumnLayout {
        spacing: 12

        // The filter follows the title on its line where the card is wide enough for both.
        Flow {
            Layout.fillWidth: true
            spacing: 8

            CardTitle {
                text: "Where your computer is connecting"
            }
            VLSegmented {
                id: filter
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
        Column {
            Layout.fillWidth: true

            Repeater {
                id: rows
                model: card.face.destinations
                Column {
                    id: slot
                    required property var row
                    required property int index
                    width: parent.width

                    OverviewDestinationRow {
                        width: parent.width
                        entry: slot.row
                        onOpened: (destination) => card.face.openDestination(destination)
                    }
                    RowDivider {
                        width: parent.width
                        visible: slot.index < rows.count - 1
                    }
                }
            }
        }
        EmptyStateView {
            objectName: "destinationsEmpty"
            Layout.fillWidth: true
            visible: rows.count === 0
            icon: "globe"
            text: card.face.destinationsEmptyText
        }
        VLLinkButton {
            text: "See all live connections"
            onClicked: card.face.openSection("connections")
        }
    }
}
