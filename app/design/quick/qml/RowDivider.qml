import QtQuick
import QtQuick.Layouts
import Velmora.Design

// The one-point rule between the rows of a screen's own list.
Rectangle {
    width: parent ? parent.width : 0
    implicitHeight: 1
    height: 1
    color: VLColor.borderSubtle
    Layout.fillWidth: true
}
