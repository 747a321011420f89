import QtQuick
import QtQuick.Layouts
import Velmora.Design

// One of the popover's two glass tiles: a label over a dot and a value.
Rectangle {
    id: tile

    property string label
    property string value
    property bool warns: false

    radius: 16
    color: VLColor.bgRaised
    implicitHeight: column.implicitHeight + 20
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 3
        VLText {
            text: tile.label
            textStyle: VLTextStyle.caption
            color: VLColor.textTertiary
        }
        RowLayout {
            spacing: 6
            Rectangle {
                width: 6; height: 6; radius: 3
                color: tile.warns ? VLColor.statusWarning : VLColor.statusSecure
            }
            VLText {
                text: tile.value
                textStyle: VLTextStyle.callout
                weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }
}
