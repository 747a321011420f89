import QtQuick
import QtQuick.Layouts
import Velmora.Design

// One choice among a few, as a radio row: a ring that fills in the accent colour when chosen,
// a title and a detail that wraps as far as it needs. The whole row takes the click. The
// settings screen and the first run share it with their own radii, padding and title style.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    property string title
    property string detail
    property bool selected: false
    property real cornerRadius: theme.isGlass ? 10 : 6
    property real inset: 12
    property QtObject titleStyle: VLScreenText.regular13
    property int titleWeight: Font.DemiBold
    // The fill of an unchosen row; the settings rows have none.
    property color idleFill: "transparent"

    signal clicked()

    function tint(alpha) {
        const c = theme.accentColor
        return Qt.rgba(c.r, c.g, c.b, alpha)
    }

    implicitHeight: row.implicitHeight + 2 * inset
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: root.selected ? root.tint(root.theme.isGlass ? 0.08 : 0.1)
                             : root.idleFill
        border.width: 1
        border.color: root.selected ? (root.theme.isGlass ? root.tint(0.4)
                                                          : "transparent")
                                    : VLScreenColor.divider
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: root.inset
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            implicitWidth: 16
            implicitHeight: 16
            radius: 8
            color: "transparent"
            border.width: root.selected ? 5 : 1.5
            border.color: root.selected ? root.theme.accentColor : VLScreenColor.radioMark
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 3

            VLText {
                text: root.title
                textStyle: root.titleStyle
                weight: root.titleWeight
                color: VLScreenColor.textPrimary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            VLText {
                text: root.detail
                textStyle: VLScreenText.regular12
                color: VLScreenColor.textSecondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
