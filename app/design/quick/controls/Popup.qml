import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock Popup: the raised panel with the input border.
T.Popup {
    id: control

    readonly property QtObject theme: VLTheme.current

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
    padding: 12
    font.family: "Inter"
    font.pixelSize: 13

    background: Rectangle {
        radius: control.theme.radiusSm
        color: VLColor.bgRaised2
        border.width: 1
        border.color: VLColor.borderDefault
    }
    T.Overlay.modal: Rectangle { color: VLColor.bgScrim }
    T.Overlay.modeless: Rectangle { color: "transparent" }
}
