import QtQuick
import QtQuick.Layouts
import Velmora.Design

// A display-style tile of the Appearance card: a small preview of the style, its title and
// subtitle; outlined in the accent colour while it is the stored style.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    property string styleName
    property string title
    property string subtitle
    property bool selected: false

    signal clicked()

    function tint(alpha) {
        const c = theme.accentColor
        return Qt.rgba(c.r, c.g, c.b, alpha)
    }

    implicitHeight: column.implicitHeight + 20
    implicitWidth: column.implicitWidth + 20
    Accessible.role: Accessible.Button
    Accessible.name: title + " style"
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: root.theme.isGlass ? 16 : 10
        color: root.selected ? root.tint(root.theme.isGlass ? 0.08 : 0.1)
                             : Qt.rgba(0x43 / 255, 0x4C / 255, 0x5E / 255, 0.3)
        border.width: root.selected ? 1.5 : 1
        border.color: root.selected ? root.tint(0.6) : VLScreenColor.divider
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 84
            radius: 10
            color: VLScreenColor.background
            clip: true

            ShieldOrb {
                visible: root.styleName === "glass"
                anchors.centerIn: parent
                size: 54
                firewallState: "active"
                reduceMotion: true
            }
            Column {
                visible: root.styleName === "signal"
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                spacing: 4
                Text {
                    text: "Guarded."
                    font.family: "Inter"
                    font.pixelSize: 22
                    font.weight: Font.Black
                    color: root.theme.accentColor
                }
                Text {
                    text: "OUT 34 \u00B7 IN 2 \u00B7 BLK 7"
                    font.family: "JetBrains Mono"
                    font.pixelSize: 9
                    color: VLScreenColor.textSecondary
                }
            }
        }
        VLText {
            text: root.title
            textStyle: VLScreenText.regular13
            weight: Font.DemiBold
            color: VLScreenColor.textPrimary
        }
        VLText {
            text: root.subtitle
            textStyle: VLScreenText.regular12
            color: VLScreenColor.textSecondary
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
