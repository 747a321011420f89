import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// The blocked look-ups, newest first: the name, then the app, the record type and the reason.
ListSurface {
    id: card

    property QtObject history

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        HistoryCardHeader {
            title: "Blocked lookups"
            trailing: card.history.lookupsCount
        }
        EmptyStateView {
            visible: card.history.lookupsEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: "history"
            text: card.history.lookupsEmptyText
        }
        ListView {
            id: rows
            visible: !card.history.lookupsEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The card's rounded corners stay clear of the rows.
            Layout.bottomMargin: card.cornerClearance
            clip: true
            model: card.history.lookups
            reuseItems: true
            ScrollBar.vertical: ScrollBar {
                policy: rows.contentHeight > rows.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            delegate: Item {
                id: row
                required property string time
                required property string name
                required property string detail
                required property string reason

                width: ListView.view.width
                height: Math.max(44, content.implicitHeight + 12)

                RowLayout {
                    id: content
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 12

                    VLText {
                        Layout.preferredWidth: 96
                        text: row.time
                        textStyle: VLScreenText.mono12
                        color: VLScreenColor.textSecondary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 40
                        spacing: 1
                        VLText {
                            Layout.fillWidth: true
                            text: row.name
                            textStyle: VLScreenText.mono12
                            color: VLScreenColor.danger
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        VLText {
                            Layout.fillWidth: true
                            text: row.detail
                            textStyle: VLScreenText.regular12
                            color: VLScreenColor.textSecondary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            HoverHandler { id: detailHover }
                            ToolTip.visible: detailHover.hovered && row.reason.length > 0
                            ToolTip.text: row.reason
                        }
                    }
                    Item {
                        Layout.minimumWidth: 6
                    }
                    VLText {
                        text: "Blocked"
                        textStyle: VLScreenText.regular12
                        color: VLScreenColor.danger
                    }
                }
                RowDivider {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                }
            }
        }
    }
}
