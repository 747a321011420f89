import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock Menu, also as a context menu (`menu.popup()`): a raised panel of menu items.
T.Menu {
    id: control

    readonly property QtObject theme: VLTheme.current

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    margins: 0
    padding: 4
    overlap: 1
    font.family: "Inter"
    font.pixelSize: 13

    delegate: MenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: control.currentIndex
        T.ScrollIndicator.vertical: ScrollIndicator {}
    }
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 32
        radius: control.theme.radiusSm
        color: VLColor.bgRaised2
        border.width: 1
        border.color: VLColor.borderDefault
    }
}
