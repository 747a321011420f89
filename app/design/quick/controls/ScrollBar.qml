import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock ScrollBar: a thin rounded handle in the strong border grey, brighter under the
// pointer and while dragged; it shows while scrolling and under the pointer.
T.ScrollBar {
    id: control

    hoverEnabled: true
    padding: 2
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height
    visible: policy !== T.ScrollBar.AlwaysOff
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)

    contentItem: Rectangle {
        implicitWidth: control.interactive ? 8 : 4
        implicitHeight: control.interactive ? 8 : 4
        radius: Math.min(width, height) / 2
        color: control.pressed ? VLColor.textTertiary
             : control.hovered ? VLColor.textDisabled : VLColor.borderStrong
        opacity: 0

        states: State {
            name: "active"
            when: control.policy === T.ScrollBar.AlwaysOn || (control.size < 1.0 && (control.active || control.hovered))
            PropertyChanges { control.contentItem.opacity: 1 }
        }
        transitions: Transition {
            from: "active"
            SequentialAnimation {
                PauseAnimation { duration: 450 }
                NumberAnimation { target: control.contentItem; property: "opacity"; duration: 200; to: 0 }
            }
        }
    }
}
