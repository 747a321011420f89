import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design
import Velmora.App

// The firewall's state, the VPN and the network's profile; a click opens the VPN screen.
AbstractButton {
    id: card

    readonly property QtObject theme: VLTheme.current

    focusPolicy: Qt.TabFocus
    onClicked: shell.selectSection("vpn")
    Accessible.name: [shell.stateLabel, "Firewall", shell.vpnText, shell.profileText].join(", ")
    implicitHeight: content.implicitHeight + 24

    background: Rectangle {
        radius: card.theme.isGlass ? 16 : 10
        color: VLColor.bgRaised
        border.width: card.activeFocus ? 2 : 0
        border.color: VLColor.focusRing
    }
    contentItem: ColumnLayout {
        id: content
        spacing: 8

        RowLayout {
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 12
            spacing: 10
            VLIconView {
                icon: "orbShield"
                size: 18
                color: VLDesign.firewallStateColor(AppModel.firewallState, card.theme)
            }
            ColumnLayout {
                spacing: 1
                VLText {
                    text: shell.stateLabel
                    textStyle: VLTextStyle.callout
                    weight: Font.DemiBold
                }
                VLText {
                    text: "Firewall"
                    textStyle: VLTextStyle.caption
                    color: VLColor.textTertiary
                }
            }
        }
        RowDivider {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
        }
        RowLayout {
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: shell.profileText === "" ? 12 : 0
            spacing: 8
            Rectangle {
                width: 6; height: 6; radius: 3
                color: shell.vpnConnected ? VLColor.statusSecure : VLColor.statusWarning
            }
            VLText {
                Layout.fillWidth: true
                text: shell.vpnText
                textStyle: VLTextStyle.caption
                color: VLColor.textSecondary
                elide: Text.ElideRight
            }
        }
        RowLayout {
            visible: shell.profileText !== ""
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            spacing: 8
            Rectangle {
                width: 6; height: 6; radius: 3
                color: card.theme.accentColor
            }
            VLText {
                Layout.fillWidth: true
                text: shell.profileText
                textStyle: VLTextStyle.caption
                color: VLColor.textSecondary
                elide: Text.ElideRight
            }
        }
    }
}
