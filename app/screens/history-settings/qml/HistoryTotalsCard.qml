import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// Per-app totals ("By app"), the app with the most connections first. A tap selects an app,
// which narrows the timeline to it; a second tap, or "Show all apps", clears the selection.
ListSurface {
    id: card

    property QtObject history
    readonly property QtObject theme: VLTheme.current

    // The columns after the app's, shared by the captions and the rows.
    readonly property var columns: [
        { caption: "CONN", width: 44 },
        { caption: "DEST", width: 36 },
        { caption: "BLK", width: 40 },
        { caption: "DATA", width: 64 }
    ]

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        HistoryCardHeader {
            title: "By app"
            VLLinkButton {
                visible: card.history.appKey !== ""
                text: "Show all apps"
                onClicked: card.history.appKey = ""
            }
        }
        Item {
            Layout.fillWidth: true
            implicitHeight: 28

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 8
                VLText {
                    Layout.fillWidth: true
                    text: "APP"
                    textStyle: VLScreenText.monoCaps11
                    color: VLScreenColor.textSecondary
                }
                Repeater {
                    model: card.columns
                    VLText {
                        required property var modelData
                        Layout.preferredWidth: modelData.width
                        horizontalAlignment: Text.AlignRight
                        text: modelData.caption
                        textStyle: VLScreenText.monoCaps11
                        color: VLScreenColor.textSecondary
                    }
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: VLScreenColor.hairline
            }
        }
        ListView {
            id: rows
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The card's rounded corners stay clear of the rows.
            Layout.bottomMargin: card.cornerClearance
            clip: true
            model: card.history.totals
            reuseItems: true
            ScrollBar.vertical: ScrollBar {
                policy: rows.contentHeight > rows.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            delegate: Item {
                id: row
                required property string appKey
                required property string appName
                required property string connections
                required property string destinations
                required property string blocked
                required property bool blockedIsZero
                required property string dataTotal
                required property bool selected
                required property bool hasIcon
                required property string iconPath
                required property string iconBundlePath

                width: ListView.view.width
                height: 38
                Accessible.role: Accessible.Button
                Accessible.name: appName + ", " + connections + " connections, " + blocked
                                 + " blocked, " + dataTotal

                Rectangle {
                    anchors.fill: parent
                    visible: row.selected
                    color: card.theme.accentColor
                    opacity: card.theme.isGlass ? 0.08 : 0.1
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: card.history.tapApp(row.appKey)
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 8

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        AppIconView {
                            visible: row.hasIcon
                            path: row.iconPath
                            bundlePath: row.iconBundlePath
                            size: 18
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                        }
                        VLText {
                            Layout.fillWidth: true
                            text: row.appName
                            textStyle: VLScreenText.regular13
                            color: VLScreenColor.textPrimary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    Repeater {
                        model: [
                            { text: row.connections, color: VLScreenColor.neutral },
                            { text: row.destinations, color: VLScreenColor.neutral },
                            { text: row.blocked,
                              color: row.blockedIsZero ? VLScreenColor.textSecondary
                                                       : VLScreenColor.danger },
                            { text: row.dataTotal, color: VLScreenColor.neutral }
                        ]
                        VLText {
                            required property var modelData
                            required property int index
                            Layout.preferredWidth: card.columns[index].width
                            horizontalAlignment: Text.AlignRight
                            text: modelData.text
                            textStyle: VLScreenText.mono12
                            color: modelData.color
                            maximumLineCount: 1
                        }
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
