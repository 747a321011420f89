import QtQuick
import Velmora.Design

// The round status emblem: a ring in the state's colour around a dark disc with the shield and
// a status badge, glowing while active. `firewallState` is a FirewallState case name; with an
// `action` function the orb is a circular button.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    property bool reduceMotion: false
    property string firewallState: "active"
    property real size: VLSize.orbDesktop
    property var action: null
    property string actionLabel: ""

    readonly property var geometry: VLDesign.orbGeometry(size)
    readonly property color stateColor: VLDesign.firewallStateColor(firewallState, theme)
    readonly property string badge: VLDesign.orbBadge(firewallState)
    readonly property bool glowing: firewallState === "active"
    // The colour as drawn, animated between states unless motion is reduced.
    property color shownColor: stateColor

    implicitWidth: geometry.frame
    implicitHeight: geometry.frame
    Accessible.role: typeof action === "function" ? Accessible.Button : Accessible.Graphic
    Accessible.name: actionLabel !== "" ? actionLabel : VLDesign.firewallStateText(firewallState)
    Accessible.onPressAction: if (typeof action === "function") action()

    Behavior on shownColor {
        enabled: !root.reduceMotion
        ColorAnimation {
            duration: root.theme.stateAnimationDuration
            easing.type: root.theme.stateAnimationEasing
        }
    }

    OrbGlow {
        objectName: "orbGlow"
        anchors.centerIn: parent
        visible: root.glowing
        diameter: root.geometry.glowDiameter
        blur: root.geometry.glowBlur
        width: implicitWidth
        height: implicitHeight
        color: Qt.rgba(root.shownColor.r, root.shownColor.g, root.shownColor.b,
                       root.geometry.glowOpacity)
    }
    Rectangle {
        objectName: "orbRing"
        anchors.centerIn: parent
        width: root.geometry.ring
        height: width
        radius: width / 2
        color: "transparent"
        border.width: root.geometry.ringLineWidth
        border.color: root.shownColor
    }
    Rectangle {
        objectName: "orbDisc"
        anchors.centerIn: parent
        width: root.geometry.disc
        height: width
        radius: width / 2
        color: Qt.rgba(VLColor.bgRaised.r, VLColor.bgRaised.g, VLColor.bgRaised.b, 0.75)
        border.width: 1
        border.color: VLColor.borderSubtle
    }
    Item {
        id: emblem
        anchors.centerIn: parent
        width: root.geometry.icon
        height: width

        VLIconView {
            objectName: "orbShield"
            anchors.fill: parent
            icon: "orbShield"
            size: root.geometry.icon
            color: root.firewallState === "off" ? VLColor.textDisabled : root.shownColor
        }
        Item {
            objectName: "orbBadge"
            visible: root.badge !== ""
            width: root.geometry.badge
            height: width
            x: emblem.width / 2 + root.geometry.badgeCenterX - width / 2
            y: emblem.height / 2 + root.geometry.badgeCenterY - height / 2

            Rectangle {
                anchors.centerIn: parent
                width: root.geometry.badgeBackdrop
                height: width
                radius: width / 2
                color: VLColor.bgBase
            }
            VLIconView {
                anchors.fill: parent
                icon: root.badge
                size: root.geometry.badge
                tinted: false
            }
        }
    }
    // With an action the element is a button: Tab reaches it, Space or Return runs it.
    activeFocusOnTab: typeof action === "function"
    Keys.onSpacePressed: if (typeof action === "function") action()
    Keys.onReturnPressed: if (typeof action === "function") action()
    VLFocusRing { shown: root.activeFocus; radius: width / 2 }
    MouseArea {
        anchors.fill: parent
        enabled: typeof root.action === "function"
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        // The hit shape is the orb's circle, not its square frame.
        onClicked: (mouse) => {
            const dx = mouse.x - width / 2
            const dy = mouse.y - height / 2
            if (dx * dx + dy * dy <= (width / 2) * (width / 2))
                root.action()
        }
    }
}
