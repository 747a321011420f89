import QtQuick
import Velmora.Design

// At most one banner above the screen: the one thing that most needs attention.
Item {
    id: root

    readonly property var banner: shell.banner

    visible: banner.visible
    implicitHeight: visible ? bannerItem.implicitHeight + 16 : 0

    StateBanner {
        id: bannerItem
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.topMargin: 16
        tone: root.banner.tone || "warning"
        title: root.banner.title || ""
        message: root.banner.message || ""
        actionLabel: root.banner.actionLabel ? root.banner.actionLabel : undefined
        action: root.banner.actionLabel ? function() { shell.bannerAction() } : null
    }
}
