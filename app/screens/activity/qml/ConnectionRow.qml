import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// One line of the connections list: direction, app, destination, route, data and result, in
// the columns of the list's heads. `entry` holds the list model's roles of the row; the
// screen handles the click and the context menu.
Item {
    id: row

    readonly property QtObject theme: VLTheme.current
    property var entry
    property string seenAsTooltip
    // Set by a list too narrow for the route and data columns.
    property bool narrow: false
    readonly property bool selected: entry.selected === true
    readonly property bool hover: pointer.hovered

    signal clicked()
    signal menuRequested(real x, real y)

    implicitHeight: theme.isGlass ? 50 : 44
    opacity: entry.rowOpacity !== undefined ? entry.rowOpacity : 1
    Accessible.role: Accessible.Button
    Accessible.name: entry.accessibilityLabel !== undefined ? entry.accessibilityLabel : ""
    Accessible.selectable: true
    Accessible.selected: selected

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        radius: row.theme.isGlass && row.selected ? 6 : 0
        color: row.selected
               ? Qt.rgba(row.theme.accentColor.r, row.theme.accentColor.g, row.theme.accentColor.b,
                         row.theme.isGlass ? 0.08 : 0.10)
               : row.hover ? Qt.rgba(VLScreenColor.raised.r, VLScreenColor.raised.g,
                                     VLScreenColor.raised.b, 0.3)
                           : "transparent"
        border.width: row.theme.isGlass && row.selected ? 1 : 0
        border.color: Qt.rgba(row.theme.accentColor.r, row.theme.accentColor.g,
                              row.theme.accentColor.b, 0.4)
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: VLScreenColor.divider
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12

        Item {
            Layout.preferredWidth: 46
            Layout.minimumWidth: 46
            Layout.fillHeight: true
            DirectionBadge {
                anchors.verticalCenter: parent.verticalCenter
                direction: row.entry.direction
                compact: true
            }
        }
        RowLayout {
            Layout.preferredWidth: 170
            Layout.minimumWidth: 170
            Layout.maximumWidth: 170
            spacing: 8
            AppIconView {
                visible: row.entry.indent !== true
                path: row.entry.appPath
                bundlePath: row.entry.bundlePath
                size: 20
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
            VLText {
                Layout.fillWidth: true
                text: row.entry.appName
                textStyle: VLScreenText.callout
                color: row.entry.indent === true ? VLScreenColor.textSecondary
                                                 : VLScreenColor.textPrimary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            spacing: 1
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                // Takes the room its text needs and no more, and elides when the column is
                // too narrow; the tag stays right behind it. The bound is rounded up: the
                // layout snaps widths to whole pixels, and a text's natural width rounded
                // down would no longer fit and be elided.
                Text {
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    text: row.entry.destination
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: row.entry.destinationDanger === true ? VLScreenColor.danger
                                                                : VLScreenColor.textPrimary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                VLText {
                    id: seenAs
                    visible: row.entry.seenAs === true
                    text: "seen as"
                    textStyle: VLScreenText.caption2
                    color: VLScreenColor.textSecondary

                    HoverHandler { id: seenAsHover }
                    ToolTip.visible: seenAsHover.hovered
                    ToolTip.text: row.seenAsTooltip
                }
            }
            VLText {
                Layout.fillWidth: true
                text: row.entry.endpointLine
                textStyle: VLScreenText.monoCaption
                color: VLScreenColor.textSecondary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        RouteLabel {
            visible: !row.narrow
            Layout.preferredWidth: 130
            Layout.minimumWidth: 130
            Layout.maximumWidth: 130
            scope: row.entry.scope
            route: row.entry.route
        }
        VLText {
            visible: !row.narrow
            Layout.preferredWidth: 110
            Layout.minimumWidth: 110
            Layout.maximumWidth: 110
            horizontalAlignment: Text.AlignRight
            text: row.entry.dataText
            textStyle: VLScreenText.monoCaption
            color: VLScreenColor.textSecondary
            maximumLineCount: 1
            elide: Text.ElideLeft
        }
        Item {
            Layout.preferredWidth: 84
            Layout.minimumWidth: 84
            Layout.fillHeight: true
            VerdictChip {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                verdict: row.entry.verdict
            }
        }
    }
    HoverHandler { id: pointer }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: row.clicked()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => row.menuRequested(point.position.x, point.position.y)
    }
}
