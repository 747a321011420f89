import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design
import Velmora.App
import Velmora.Screens

// The overview in the glass style: the title and search, then the state card with the three
// stat tiles on the left and the live destinations over the review list on the right.
Item {
    id: root

    OverviewFace {
        id: face
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 20

        RowLayout {
            Layout.fillWidth: true

            PageTitle {
                text: "Overview"
            }
            Item {
                Layout.fillWidth: true
            }
            VLSearchField {
                objectName: "overviewSearch"
                Layout.preferredWidth: 320
                prompt: "Search apps and destinations"
                shortcutHint: "Ctrl+K"
                text: AppModel.searchText
                onTextChanged: if (text !== AppModel.searchText) AppModel.searchText = text
                // Return opens the live connections with what was typed (also nothing).
                Keys.onReturnPressed: face.submitSearch()
                Keys.onEnterPressed: face.submitSearch()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 24

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 16

                OverviewStateCard {
                    face: face
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 14

                    Repeater {
                        // Three fixed tiles; their texts follow the face.
                        model: 3
                        StatTile {
                            required property int index
                            readonly property var tile: face.tiles[index]
                            Layout.fillWidth: true
                            Layout.fillHeight: true  // the tiles of a row stay of one height
                            Layout.preferredWidth: 1
                            label: tile.label
                            value: tile.value
                            unit: tile.unit
                            detail: tile.detail
                            action: function() { face.openSection(tile.target) }
                        }
                    }
                }
            }
            // The right column scrolls only where the window is too short for both cards.
            Flickable {
                Layout.fillWidth: false
                Layout.preferredWidth: 380
                Layout.maximumWidth: 380
                Layout.fillHeight: true
                contentWidth: width
                contentHeight: rightColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                ScrollBar.vertical: ScrollBar {
                    policy: parent.contentHeight > parent.height ? ScrollBar.AsNeeded
                                                                 : ScrollBar.AlwaysOff
                }

                ColumnLayout {
                    id: rightColumn
                    width: parent.width
                    spacing: 16

                    OverviewDestinationsCard {
                        face: face
                        Layout.fillWidth: true
                    }
                    OverviewReviewCard {
                        face: face
                        visible: face.reviewCount > 0
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
