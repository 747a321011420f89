import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A borderless button whose label is one icon (the dismiss and clear crosses).
T.Button {
    id: control

    property string iconName
    property real iconSize: 12
    property color iconColor: VLColor.textTertiary

    padding: 0
    implicitWidth: iconSize
    implicitHeight: iconSize
    contentItem: VLIconView {
        icon: control.iconName
        size: control.iconSize
        color: control.iconColor
    }
}
