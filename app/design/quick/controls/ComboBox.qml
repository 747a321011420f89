import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock ComboBox (the screens' pickers): the input look with a chevron, and a raised list of
// its choices in which the current one carries the selected-row look.
T.ComboBox {
    id: control

    readonly property QtObject theme: VLTheme.current

    hoverEnabled: true
    leftPadding: 12
    rightPadding: 12 + indicatorItem.width + spacing
    spacing: 8
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    font.family: "Inter"
    font.pixelSize: 13
    opacity: enabled ? 1 : 0.45

    delegate: ItemDelegate {
        required property var model
        required property int index

        width: ListView.view ? ListView.view.width : implicitWidth
        text: model[control.textRole]
        font: control.font
        highlighted: control.highlightedIndex === index
        checked: control.currentIndex === index
    }

    indicator: VLIconView {
        id: indicatorItem
        x: control.width - width - 12
        y: (control.height - height) / 2
        icon: "chevronDown"
        size: 12
        color: VLColor.textTertiary
    }
    contentItem: Text {
        text: control.displayText
        textFormat: Text.PlainText
        font: control.font
        color: VLColor.textPrimary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 32
        radius: control.theme.radiusSm
        color: control.down || control.hovered ? VLColor.bgRaised2 : VLColor.bgRaised
        border.width: 1
        border.color: VLColor.borderDefault

        VLFocusRing { shown: control.visualFocus; radius: parent.radius + 4 }
    }
    popup: T.Popup {
        y: control.height + 4
        width: Math.max(control.width, implicitWidth)
        implicitWidth: list.contentItem ? list.contentItem.childrenRect.width + 8 : 0
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        padding: 4

        contentItem: ListView {
            id: list
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0
            T.ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            radius: control.theme.radiusSm
            color: VLColor.bgRaised2
            border.width: 1
            border.color: VLColor.borderDefault
        }
    }
}
