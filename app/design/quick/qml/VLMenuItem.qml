import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// One item of a menu: the primary text on the raised panel, the action fill while
// highlighted, a check mark when checkable and on, a chevron for a submenu; `destructive`
// ("Forget", "Delete") sets the text in the danger colour. The style's stock MenuItem is this.
T.MenuItem {
    id: control

    property bool destructive: false
    readonly property color ink: highlighted ? VLColor.textOnAction
                                 : destructive ? VLColor.textDanger : VLColor.textPrimary

    hoverEnabled: true
    padding: 6
    leftPadding: 10
    rightPadding: 10
    spacing: 8
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
    font.family: "Inter"
    font.pixelSize: 13
    opacity: enabled ? 1 : 0.45

    indicator: VLIconView {
        x: control.leftPadding
        y: (control.height - height) / 2
        visible: control.checkable && control.checked
        icon: "check"
        size: 12
        color: control.ink
    }
    arrow: VLIconView {
        x: control.width - width - control.rightPadding
        y: (control.height - height) / 2
        visible: control.subMenu
        icon: "chevronRight"
        size: 12
        color: control.highlighted ? VLColor.textOnAction : VLColor.textTertiary
    }
    contentItem: Text {
        leftPadding: control.checkable ? 12 + control.spacing : 0
        rightPadding: control.subMenu ? 12 + control.spacing : 0
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.ink
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitWidth: 180
        radius: 6
        color: !control.highlighted ? "transparent"
             : control.destructive ? VLColor.actionDanger : VLColor.actionPrimary
    }
}
