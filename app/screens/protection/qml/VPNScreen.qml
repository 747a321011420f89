import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import Velmora.Design
import Velmora.Screens

// VelmoraVPN: the tunnel, the VPN's own components, the kill switch, Lockdown and the recent
// kill-switch and Lockdown blocks.
ProtectionPage {
    id: screen

    VPNScreenFace {
        id: vpnFace
        model: AppModel
        onViewStateChanged: {
            if (vpnFace.confirmStrict && !strictDialog.visible) strictDialog.open()
            if (vpnFace.confirmLockdown && !lockdownDialog.visible) lockdownDialog.open()
        }
    }

    ScreenHeader {
        title: "VelmoraVPN"
        subtitle: vpnFace.texts.subtitle
    }

    RowLayout {
        spacing: 16
        Layout.fillWidth: true

        // The tunnel.
        ProtectionCard {
            spacing: 14
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 1

            RowLayout {
                Layout.fillWidth: true
                CardTitle { text: "Tunnel" }
                Item { Layout.fillWidth: true }
                StatusChip {
                    label: vpnFace.tunnelLabel
                    tone: vpnFace.tunnelTone
                    tinted: true
                }
            }
            DataList {
                rows: vpnFace.tunnelRows
                Layout.fillWidth: true
            }
            VLText {
                visible: vpnFace.otherVPNNote !== ""
                text: vpnFace.otherVPNNote
                textStyle: VLScreenText.regular12
                color: VLScreenColor.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            ColumnLayout {
                visible: vpnFace.evidence.length > 0
                spacing: 4
                Layout.fillWidth: true
                SectionLabel { text: "How this was worked out" }
                Repeater {
                    model: vpnFace.evidence
                    delegate: VLText {
                        required property string modelData
                        text: modelData
                        textStyle: VLScreenText.regular12
                        color: VLScreenColor.textSecondary
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }
            RowLayout {
                VLSecondaryButton {
                    text: vpnFace.appButton
                    onClicked: vpnFace.openVPNApp()
                }
            }
        }

        // The VPN's own components.
        ProtectionCard {
            spacing: 12
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 1

            CardTitle { text: "Works with VelmoraVPN automatically" }
            VLText {
                text: vpnFace.texts.componentsIntro
                textStyle: VLScreenText.regular13
                color: VLScreenColor.neutral
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Rectangle {
                    Layout.fillWidth: true
                    height: 1
                    color: VLScreenColor.hairline
                }
                VLText {
                    visible: vpnFace.componentsEmptyText !== ""
                    text: vpnFace.componentsEmptyText
                    textStyle: VLScreenText.regular12
                    color: VLScreenColor.textSecondary
                    topPadding: 10
                    bottomPadding: 10
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Repeater {
                    model: vpnFace.components
                    delegate: Item {
                        id: component
                        required property string signingID
                        required property string name
                        required property string status
                        required property bool active
                        Layout.fillWidth: true
                        implicitHeight: Math.max(40, componentRow.implicitHeight + 8)

                        RowLayout {
                            id: componentRow
                            anchors.fill: parent
                            VLIconView {
                                icon: "check"
                                size: 12
                                color: VLScreenColor.secure
                            }
                            ColumnLayout {
                                spacing: 1
                                Layout.fillWidth: true
                                VLText {
                                    text: component.name
                                    textStyle: VLScreenText.regular13
                                    color: VLScreenColor.textPrimary
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                VLText {
                                    text: component.signingID
                                    textStyle: VLScreenText.mono12
                                    color: VLScreenColor.textSecondary
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                            }
                            VLText {
                                text: component.status
                                textStyle: VLScreenText.mono12
                                color: component.active ? VLScreenColor.secure : VLScreenColor.textSecondary
                            }
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: VLScreenColor.divider
                        }
                    }
                }
            }
            VLText {
                text: vpnFace.texts.alsoAllowed
                textStyle: VLScreenText.regular12
                color: VLScreenColor.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
    }

    // The kill switch.
    ProtectionCard {
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            CardTitle { text: "Kill switch" }
            Item { Layout.fillWidth: true }
            StatusChip {
                label: vpnFace.chipLabel
                tone: vpnFace.chipTone
                tinted: true
            }
        }
        VLText {
            text: vpnFace.texts.killSwitchIntro
            textStyle: VLScreenText.regular13
            color: VLScreenColor.neutral
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        VLSegmented {
            objectName: "killSwitchModes"
            options: vpnFace.modeChoices
            selection: vpnFace.mode
            controlHeight: 32
            onActivated: (value) => vpnFace.pickMode(value)
        }
        VLText {
            text: vpnFace.explanation
            textStyle: VLScreenText.regular12
            color: VLScreenColor.textSecondary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        StateBanner {
            visible: vpnFace.overrideTitle !== ""
            tone: "warning"
            title: vpnFace.overrideTitle
            message: vpnFace.texts.overrideMessage
            actionLabel: "Networks"
            action: function() { vpnFace.showSection("networks") }
            Layout.fillWidth: true
        }
        ColumnLayout {
            visible: vpnFace.mode === "vpnOnly"
            spacing: 0
            Layout.fillWidth: true
            RowDivider { Layout.fillWidth: true }
            VLToggleRow {
                title: vpnFace.texts.lanTitle
                subtitle: vpnFace.texts.lanSubtitle
                isOn: vpnFace.allowsLAN
                Layout.fillWidth: true
                onToggled: {
                    vpnFace.setAllowsLAN(isOn)
                    isOn = Qt.binding(() => vpnFace.allowsLAN)
                }
            }
            VLToggleRow {
                title: vpnFace.texts.portalTitle
                subtitle: vpnFace.texts.portalSubtitle
                isOn: vpnFace.allowsCaptivePortal
                Layout.fillWidth: true
                onToggled: {
                    vpnFace.setAllowsCaptivePortal(isOn)
                    isOn = Qt.binding(() => vpnFace.allowsCaptivePortal)
                }
            }
        }
        StateBanner {
            tone: "warning"
            title: vpnFace.texts.limitsTitle
            message: vpnFace.texts.limitsMessage
            Layout.fillWidth: true
        }
    }

    // Lockdown.
    ProtectionCard {
        RowLayout {
            spacing: 16
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 6
                Layout.fillWidth: true
                RowLayout {
                    spacing: 8
                    CardTitle { text: "Lockdown" }
                    StatusChip {
                        visible: vpnFace.lockdown
                        label: vpnFace.lockdownChip
                        tone: "warning"
                        tinted: true
                    }
                }
                VLText {
                    text: vpnFace.texts.lockdownIntro
                    textStyle: VLScreenText.regular13
                    color: VLScreenColor.neutral
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
            Item { Layout.minimumWidth: 12 }
            VLSecondaryButton {
                visible: !vpnFace.lockdown
                text: "Turn on Lockdown\u2026"
                onClicked: vpnFace.lockdownButton()
            }
            VLPrimaryButton {
                visible: vpnFace.lockdown
                text: "Turn off Lockdown"
                onClicked: vpnFace.lockdownButton()
            }
        }
    }

    // The recent blocks.
    ProtectionCard {
        CardTitle {
            text: "Recent kill switch and Lockdown blocks"
            trailing: "last 24 hours"
        }
        VLText {
            visible: vpnFace.blocks.count === 0
            text: vpnFace.texts.noBlocks
            textStyle: VLScreenText.regular13
            color: VLScreenColor.textSecondary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        ColumnLayout {
            visible: vpnFace.blocks.count > 0
            spacing: 0
            Layout.fillWidth: true
            Repeater {
                model: vpnFace.blocks
                delegate: Item {
                    id: block
                    required property string time
                    required property string text
                    required property string stage
                    Layout.fillWidth: true
                    implicitHeight: 36

                    RowLayout {
                        anchors.fill: parent
                        spacing: 12
                        VLText {
                            text: block.time
                            textStyle: VLScreenText.mono12
                            color: VLScreenColor.textSecondary
                            Layout.preferredWidth: 96
                        }
                        VLText {
                            text: block.text
                            textStyle: VLScreenText.regular13
                            color: VLScreenColor.textPrimary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                        }
                        VLText {
                            text: block.stage
                            textStyle: VLScreenText.regular12
                            color: VLScreenColor.warning
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: VLScreenColor.divider
                    }
                }
            }
            VLLinkButton {
                text: "See all in History"
                Layout.topMargin: 8
                onClicked: vpnFace.showSection("history")
            }
        }
    }

    VLConfirmDialog {
        id: strictDialog
        objectName: "strictConfirmation"
        title: vpnFace.texts.strictTitle
        message: vpnFace.texts.strictMessage
        actionLabel: "Use Strict"
        onAccepted: vpnFace.useStrict()
        onClosed: vpnFace.closeStrictConfirmation()
    }
    VLConfirmDialog {
        id: lockdownDialog
        title: vpnFace.texts.lockdownTitle
        message: vpnFace.texts.lockdownMessage
        actionLabel: "Turn on Lockdown"
        onAccepted: vpnFace.turnOnLockdown()
        onClosed: vpnFace.closeLockdownConfirmation()
    }
}
