import QtQuick
import QtQuick.Layouts
import Velmora.Design

// A standard card with padding 18 whose content is a column as wide as the card.
VLCard {
    id: card

    default property alias content: column.data

    padding: 18
    spacing: 10
    Layout.fillWidth: true

    ColumnLayout {
        id: column
        width: card.availableWidth
        spacing: card.spacing
    }
}
