import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// The buttons of a stock Dialog, 8 points apart at the trailing edge in the confirmation's
// order ("Cancel", then the action last); the accepting button is filled, the rest outlined (a
// destructive one red, see Button).
T.DialogButtonBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            (control.count === 1 ? implicitContentWidth * 2 : implicitContentWidth) + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    spacing: 8
    padding: 24
    topPadding: 4
    alignment: Qt.AlignRight
    buttonLayout: T.DialogButtonBox.MacLayout

    delegate: Button {
        highlighted: T.DialogButtonBox.buttonRole === T.DialogButtonBox.AcceptRole
                     || T.DialogButtonBox.buttonRole === T.DialogButtonBox.YesRole
                     || T.DialogButtonBox.buttonRole === T.DialogButtonBox.ApplyRole
    }
    contentItem: ListView {
        implicitWidth: contentWidth
        implicitHeight: 34
        model: control.contentModel
        spacing: control.spacing
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        snapMode: ListView.SnapToItem
    }
    background: Item {}
}
