import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// Turns its content into a card: in glass a raised, rounded, outlined panel (or the hero
// gradient); in signal a band under a 1-point rule, padded only above and below.
T.Pane {
    id: root

    readonly property QtObject theme: VLTheme.current
    property bool hero: false

    leftPadding: theme.isGlass ? padding : 0
    rightPadding: theme.isGlass ? padding : 0
    topPadding: theme.isGlass ? padding : 0.6 * padding
    bottomPadding: theme.isGlass ? padding : 0.6 * padding
    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)

    background: Item {
        // The rule of the signal style lies over the content's top edge.
        z: root.theme.isGlass ? -1 : 2

        Rectangle {
            anchors.fill: parent
            visible: root.theme.isGlass
            radius: root.theme.radiusLg
            color: root.hero ? "transparent" : root.theme.cardFill
            gradient: root.hero ? heroGradient : null
            border.width: 1
            border.color: root.theme.cardStroke
        }
        Rectangle {
            objectName: "cardRule"
            visible: !root.theme.isGlass
            anchors.top: parent.top
            width: parent.width
            height: 1
            color: VLColor.borderDefault
        }
        Gradient {
            id: heroGradient
            GradientStop { position: 0; color: VLColor.heroTop }
            GradientStop { position: 1; color: VLColor.heroBottom }
        }
    }
}
