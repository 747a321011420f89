import QtQuick
import Velmora.Design

// The keyboard focus ring: a 2-point outline in the focus colour just outside its parent,
// shown while `shown` is true (by default while the parent control has visual focus, that is
// focus that came from the keyboard).
Rectangle {
    objectName: "focusRing"
    property bool shown: parent && parent.visualFocus === true
    property real gap: 2

    anchors.fill: parent
    anchors.margins: -gap - 2
    z: 10
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: VLColor.focusRing
}
