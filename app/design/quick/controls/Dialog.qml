import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock Dialog: the confirmation's panel (title in the 17-point semibold style, the content,
// then the buttons at the trailing edge: "Cancel" outlined, the accepting button filled, a
// destructive one red) over the dimming scrim. VLConfirmDialog is the ready-made confirmation.
T.Dialog {
    id: control

    readonly property QtObject theme: VLTheme.current

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth, implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    padding: 24
    topPadding: 12
    bottomPadding: 12
    spacing: 0
    font.family: "Inter"
    font.pixelSize: 13

    background: Rectangle {
        radius: control.theme.radiusMd
        color: VLColor.bgRaised
        border.width: 1
        border.color: VLColor.borderDefault
    }
    header: VLText {
        text: control.title
        visible: control.title.length > 0
        textStyle: VLTextStyle.title3
        color: VLColor.textPrimary
        elide: Text.ElideRight
        topPadding: 20
        leftPadding: 24
        rightPadding: 24
        Accessible.role: Accessible.Heading
    }
    footer: DialogButtonBox {
        visible: count > 0
    }

    T.Overlay.modal: Rectangle { color: VLColor.bgScrim }
    T.Overlay.modeless: Rectangle { color: "transparent" }
}
