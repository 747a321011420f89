import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// The line over one app's rows when the list is grouped by app: the chevron, the app, how many
// destinations, the outbound and inbound counts, the data totals and the blocked count, the
// last two in the rows' data and result columns. A click anywhere
// on it runs `toggled`; `entry` holds the list model's roles of the header.
AbstractButton {
    id: header

    readonly property QtObject theme: VLTheme.current
    property var entry

    signal toggled()

    implicitHeight: 48
    padding: 0
    leftPadding: 14
    rightPadding: 14
    focusPolicy: Qt.TabFocus
    onClicked: header.toggled()
    Accessible.role: Accessible.Button
    Accessible.name: entry.accessibilityLabel
    Accessible.description: entry.accessibilityHint

    background: Rectangle {
        color: Qt.rgba(VLScreenColor.raised.r, VLScreenColor.raised.g, VLScreenColor.raised.b,
                       header.theme.isGlass ? 0.35 : 0.20)
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: VLScreenColor.divider
        }
        VLFocusRing { shown: header.visualFocus; gap: -2; radius: 4 }
    }
    contentItem: RowLayout {
        spacing: 12
        Item {
            Layout.preferredWidth: 46
            Layout.fillHeight: true
            VLIconView {
                anchors.verticalCenter: parent.verticalCenter
                icon: header.entry.chevron
                size: 11
                color: VLScreenColor.textSecondary
            }
        }
        AppIconView {
            path: header.entry.appPath
            bundlePath: header.entry.bundlePath
            size: 22
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 1
            Text {
                Layout.fillWidth: true
                text: header.entry.appName
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: VLScreenColor.textPrimary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            VLText {
                Layout.fillWidth: true
                text: header.entry.destinationsText
                textStyle: VLScreenText.caption
                color: VLScreenColor.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Item { Layout.preferredWidth: 8 }
        Repeater {
            model: [
                { count: header.entry.outboundCount, icon: "outbound",
                  tint: VLScreenColor.outbound, label: header.entry.outboundLabel },
                { count: header.entry.inboundCount, icon: "inbound",
                  tint: VLScreenColor.inbound, label: header.entry.inboundLabel }
            ]
            delegate: Row {
                required property var modelData
                visible: modelData.count > 0
                spacing: 3
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.label
                VLIconView {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: parent.modelData.icon
                    size: 10
                    color: parent.modelData.tint
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(parent.modelData.count)
                    textFormat: Text.PlainText
                    font.family: "JetBrains Mono"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: parent.modelData.tint
                }
            }
        }
        // The totals end where the rows' data column ends, so they stand under "DATA".
        VLText {
            Layout.preferredWidth: 160
            Layout.maximumWidth: 160
            horizontalAlignment: Text.AlignRight
            text: header.entry.dataText
            textStyle: VLScreenText.monoCaption
            color: VLScreenColor.textSecondary
            maximumLineCount: 1
            elide: Text.ElideLeft
        }
        // The rows' result column: the blocked count stands under "RESULT".
        Item {
            Layout.preferredWidth: 84
            Layout.minimumWidth: 84
            Layout.fillHeight: true
            VLText {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width)
                visible: header.entry.blockedText !== ""
                text: header.entry.blockedText
                textStyle: VLScreenText.caption
                color: VLScreenColor.danger
                horizontalAlignment: Text.AlignRight
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
