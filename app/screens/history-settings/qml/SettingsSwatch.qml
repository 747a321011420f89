import QtQuick
import Velmora.Design

// An accent swatch: a 22-point circle in the accent's colour, ringed while it is chosen.
Item {
    id: root

    property color swatchColor
    property string title
    property bool selected: false

    signal clicked()

    implicitWidth: 34
    implicitHeight: 34
    Accessible.role: Accessible.Button
    Accessible.name: title + " accent"
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.centerIn: parent
        width: 32
        height: 32
        radius: 16
        color: "transparent"
        border.width: 2
        border.color: root.selected ? VLScreenColor.textPrimary : "transparent"
    }
    Rectangle {
        anchors.centerIn: parent
        width: 22
        height: 22
        radius: 11
        color: root.swatchColor
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
