import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import Velmora.Design
import Velmora.Screens

// Networks: the network this computer is on and its profile, the profile editors, the profile
// for networks not chosen yet, and the known networks with their profile, rename and forget.
ProtectionPage {
    id: screen

    readonly property QtObject theme: VLTheme.current
    readonly property var card: networksFace.card

    NetworksScreenFace {
        id: networksFace
        model: AppModel
        onViewStateChanged: {
            if (networksFace.confirmHome && !homeDialog.visible) homeDialog.open()
            if (networksFace.renaming && !renameDialog.visible) renameDialog.open()
            if (!networksFace.renaming && renameDialog.visible) renameDialog.close()
        }
    }

    ScreenHeader {
        title: "Networks"
        subtitle: networksFace.texts.subtitle
    }

    // The current network.
    ProtectionCard {
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            CardTitle { text: "This network" }
            Item { Layout.fillWidth: true }
            Switch {
                text: "Use network profiles"
                checked: networksFace.profilesEnabled
                font.family: "Inter"
                font.pixelSize: 12
                onToggled: {
                    networksFace.setProfilesEnabled(checked)
                    checked = Qt.binding(() => networksFace.profilesEnabled)
                }
            }
        }
        VLText {
            visible: !screen.card.connected
            text: networksFace.texts.notConnected
            textStyle: VLScreenText.regular13
            color: VLScreenColor.textSecondary
        }
        RowLayout {
            visible: screen.card.connected
            spacing: 16
            Layout.fillWidth: true

            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 10
                color: VLShell.iconTileFill
                VLIconView {
                    anchors.centerIn: parent
                    icon: screen.card.wifi ? "globe" : "lan"
                    size: 26
                    color: screen.theme.accentColor
                }
            }
            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                VLText {
                    text: screen.card.name || ""
                    textStyle: VLScreenText.semibold17
                    color: VLScreenColor.textPrimary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                VLText {
                    text: screen.card.detail || ""
                    textStyle: VLScreenText.mono12
                    color: VLScreenColor.textSecondary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            VLSegmented {
                visible: screen.card.recordID !== undefined && screen.card.recordID !== null
                options: networksFace.currentChoices
                selection: screen.card.recordProfile
                controlHeight: 32
                onActivated: (value) => networksFace.chooseProfile(value, screen.card.recordID)
            }
        }
        RowLayout {
            visible: screen.card.connected && !!screen.card.profileChip
            spacing: 8
            Layout.fillWidth: true
            StatusChip {
                label: screen.card.profileChip || ""
                tone: screen.card.profileTone || "info"
                tinted: true
            }
            VLText {
                text: screen.card.profileSummary || ""
                textStyle: VLScreenText.regular12
                color: VLScreenColor.textSecondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        StateBanner {
            visible: screen.card.connected && !!screen.card.bannerMessage
            tone: "warning"
            title: networksFace.texts.bannerTitle
            message: screen.card.bannerMessage || ""
            Layout.fillWidth: true
        }
        VLText {
            visible: screen.card.connected && !!screen.card.notIdentifiedText
            text: screen.card.notIdentifiedText || ""
            textStyle: VLScreenText.regular12
            color: VLScreenColor.textSecondary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    RowLayout {
        spacing: 16
        Layout.fillWidth: true

        // The profiles.
        ProtectionCard {
            spacing: 14
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 3

            CardTitle { text: "Profiles" }
            Repeater {
                model: networksFace.profiles
                delegate: ColumnLayout {
                    id: profileBlock
                    required property string id
                    required property string name
                    required property var rows
                    required property string localLabel
                    required property bool last
                    spacing: 14
                    Layout.fillWidth: true

                    ProfileEditor {
                        name: profileBlock.name
                        rows: profileBlock.rows
                        localLabel: profileBlock.localLabel
                        onEdited: (field, value) => networksFace.editProfile(profileBlock.id, field, value)
                    }
                    RowDivider {
                        visible: !profileBlock.last
                        Layout.fillWidth: true
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    VLText {
                        text: networksFace.texts.newNetworksTitle
                        textStyle: VLScreenText.regular13
                        weight: Font.DemiBold
                        color: VLScreenColor.textPrimary
                    }
                    VLText {
                        text: networksFace.texts.newNetworksNote
                        textStyle: VLScreenText.regular12
                        color: VLScreenColor.textSecondary
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
                VLSegmented {
                    options: networksFace.newChoices
                    selection: networksFace.newNetworkProfile
                    controlHeight: 32
                    onActivated: (value) => networksFace.setNewNetworkProfile(value)
                }
            }
        }

        // The known networks.
        ProtectionCard {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 2

            CardTitle {
                text: "Known networks"
                trailing: networksFace.knownCount
            }
            VLText {
                visible: networksFace.knownNetworks.count === 0
                text: networksFace.texts.noKnownNetworks
                textStyle: VLScreenText.regular13
                color: VLScreenColor.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Repeater {
                model: networksFace.knownNetworks
                delegate: KnownNetworkRow {
                    face: networksFace
                    Layout.fillWidth: true
                }
            }
        }
    }

    VLConfirmDialog {
        id: homeDialog
        title: networksFace.texts.homeTitle
        message: networksFace.texts.homeMessage
        actionLabel: networksFace.texts.homeAction
        onAccepted: networksFace.useHome()
        onClosed: networksFace.closeHomeConfirmation()
    }

    RenameNetworkSheet {
        id: renameDialog
        face: networksFace
    }
}
