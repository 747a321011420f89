import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// The timeline: one row per stored connection, newest first, as the service returned them.
ListSurface {
    id: card

    property QtObject history

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        HistoryCardHeader {
            title: "Timeline"
            trailing: card.history.timelineCount
        }
        EmptyStateView {
            visible: card.history.timelineEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: "history"
            text: card.history.timelineEmptyText
        }
        ListView {
            id: rows
            visible: !card.history.timelineEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The card's rounded corners stay clear of the rows.
            Layout.bottomMargin: card.cornerClearance
            clip: true
            model: card.history.events
            reuseItems: true
            ScrollBar.vertical: ScrollBar {
                policy: rows.contentHeight > rows.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            delegate: Item {
                id: row
                required property string time
                required property string direction
                required property string title
                required property bool titleInDanger
                required property string reason
                required property string endpoint
                required property string verdict

                readonly property bool wide: width >= 640

                width: ListView.view.width
                height: Math.max(46, content.implicitHeight + 12)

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
                    DirectionBadge {
                        direction: row.direction
                        compact: true
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 40
                        spacing: 1
                        VLText {
                            Layout.fillWidth: true
                            text: row.title
                            textStyle: VLScreenText.regular13
                            weight: Font.DemiBold
                            color: row.titleInDanger ? VLScreenColor.danger : VLScreenColor.textPrimary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            // In a narrow card the address moves under the title, so the
                            // title keeps the room to show its host.
                            VLText {
                                visible: !row.wide
                                text: row.endpoint
                                textStyle: VLScreenText.mono12
                                color: VLScreenColor.textSecondary
                                maximumLineCount: 1
                            }
                            VLText {
                                Layout.fillWidth: true
                                text: row.reason
                                textStyle: VLScreenText.regular12
                                color: VLScreenColor.textSecondary
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                HoverHandler { id: reasonHover }
                                ToolTip.visible: reasonHover.hovered && row.reason.length > 0
                                ToolTip.text: row.reason
                            }
                        }
                    }
                    Item {
                        visible: row.wide
                        Layout.minimumWidth: 6
                    }
                    VLText {
                        visible: row.wide
                        text: row.endpoint
                        textStyle: VLScreenText.mono12
                        color: VLScreenColor.textSecondary
                        maximumLineCount: 1
                    }
                    VerdictChip {
                        verdict: row.verdict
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
