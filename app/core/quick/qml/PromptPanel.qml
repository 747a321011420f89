import QtQuick
import QtQuick.Window
import Velmora.Design

// The floating prompt panel: one card for the first held connection in the queue. Made once by
// PromptPanelController, shown above other windows without taking the focus, dragged by its
// background. Every text comes from the controller.
Window {
    id: panel

    required property QtObject controller

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    width: 440
    height: Math.max(1, card.implicitHeight)
    title: "VelmoraVPN Firewall"

    Item {
        id: themed
        objectName: "themed"
        anchors.fill: parent
        VLTheme.style: panel.controller.style
        VLTheme.accent: panel.controller.accent

        Rectangle {
            id: card
            objectName: "card"
            readonly property QtObject theme: VLTheme.current

            width: 440
            implicitHeight: content.implicitHeight + 40
            height: implicitHeight
            visible: panel.controller.hasPrompt
            radius: theme.radiusLg
            color: VLColor.bgBase
            border.color: VLColor.borderDefault
            border.width: 1
            Accessible.role: Accessible.Grouping
            Accessible.name: panel.controller.headline

            DragHandler {
                target: null
                onActiveChanged: if (active) panel.startSystemMove()
            }

            Column {
                id: content
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 16

                Item {
                    width: parent.width
                    implicitHeight: Math.max(icon.height, titles.implicitHeight, badge.implicitHeight)
                    height: implicitHeight

                    AppIconView {
                        id: icon
                        width: 44
                        height: 44
                        size: 44
                        path: panel.controller.appPath
                        bundlePath: panel.controller.appBundlePath
                    }
                    Column {
                        id: titles
                        x: icon.width + 14
                        width: parent.width - icon.width - badge.implicitWidth - 28
                        spacing: 4
                        Text {
                            objectName: "headline"
                            width: parent.width
                            text: panel.controller.headline
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: "Inter"
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            color: VLColor.textPrimary
                        }
                        VLText {
                            objectName: "trustLabel"
                            text: panel.controller.trustLabel
                            textStyle: VLTextStyle.caption
                            color: VLColor.textTertiary
                        }
                    }
                    DirectionBadge {
                        id: badge
                        anchors.right: parent.right
                        direction: panel.controller.direction
                        compact: false
                    }
                }

                StateBanner {
                    objectName: "changedBanner"
                    width: parent.width
                    visible: panel.controller.identityChanged
                    tone: "warning"
                    title: panel.controller.texts.changedTitle
                    message: panel.controller.texts.changedMessage
                }

                DataList {
                    objectName: "details"
                    width: parent.width
                    rows: panel.controller.detailRows
                }

                Column {
                    width: parent.width
                    spacing: 8
                    SectionLabel { text: panel.controller.texts.remember }
                    VLSegmented {
                        objectName: "duration"
                        width: parent.width
                        options: panel.controller.durationOptions
                        selection: panel.controller.duration
                        mono: false
                        controlHeight: 32
                        onActivated: (value) => panel.controller.setDuration(value)
                    }
                    VLSegmented {
                        objectName: "scope"
                        width: parent.width
                        options: panel.controller.scopeOptions
                        selection: panel.controller.scope
                        mono: false
                        controlHeight: 32
                        enabled: panel.controller.scopeEnabled
                        opacity: enabled ? 1 : 0.5
                        onActivated: (value) => panel.controller.setScope(value)
                    }
                }

                Item {
                    width: parent.width
                    implicitHeight: Math.max(countdown.implicitHeight, buttons.implicitHeight)
                    height: implicitHeight
                    VLText {
                        id: countdown
                        objectName: "countdown"
                        anchors.verticalCenter: parent.verticalCenter
                        text: panel.controller.countdown
                        textStyle: VLTextStyle.caption
                        color: VLColor.textTertiary
                    }
                    Row {
                        id: buttons
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        VLSecondaryButton {
                            objectName: "blockButton"
                            text: panel.controller.texts.block
                            onClicked: panel.controller.answer("block")
                        }
                        VLPrimaryButton {
                            objectName: "allowButton"
                            text: panel.controller.texts.allow
                            onClicked: panel.controller.answer("allow")
                        }
                    }
                }
            }
        }
    }
}
