import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A borderless button whose label is one icon (the dismiss and clear crosses). The icon keeps
// its size; the hit area around it is at least 24 points square.
T.Button {
    id: control

    property string iconName
    property real iconSize: 12
    property color iconColor: VLColor.textTertiary

    padding: 0
    implicitWidth: Math.max(24, iconSize)
    implicitHeight: Math.max(24, iconSize)
    contentItem: Item {
        VLIconView {
            anchors.centerIn: parent
            icon: control.iconName
            size: control.iconSize
            color: control.iconColor
        }
    }
    background: Item {
        VLFocusRing { shown: control.visualFocus; gap: -2; radius: 6 }
    }
}
