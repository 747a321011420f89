import QtQuick
import QtQuick.Layouts
import Velmora.Design

// An app row's mark for one direction's app-wide permission: the direction's arrow and "·",
// "✓", "✕" or "?" in the action's colour.
Item {
    id: badge

    property string direction: "outbound"
    property string mark
    property color markColor
    property string spoken

    implicitWidth: 26
    implicitHeight: 20
    Layout.preferredWidth: 26
    Accessible.role: Accessible.StaticText
    Accessible.name: spoken

    RowLayout {
        anchors.centerIn: parent
        spacing: 2
        VLIconView {
            icon: badge.direction
            size: 9
            color: VLScreenColor.textSecondary
            Layout.preferredWidth: 9
            Layout.preferredHeight: 9
        }
        Text {
            text: badge.mark
            textFormat: Text.PlainText
            font: VLDesign.font("JetBrains Mono", 12, Font.Medium)
            color: badge.markColor
        }
    }
}
