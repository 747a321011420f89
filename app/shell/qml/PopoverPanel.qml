import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design
import Velmora.App

// The popover's content, laid out top to bottom; texts come from the shell presenter.
Item {
    id: root

    required property var popover
    readonly property QtObject theme: VLTheme.current
    readonly property var p: shell.popover

    implicitHeight: column.implicitHeight + 36

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 18
        spacing: 14

        // Header.
        RowLayout {
            Layout.fillWidth: true
            VelmoraWordmark {
                markHeight: 16
                product: "Firewall"
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                implicitWidth: 24
                implicitHeight: 24
                focusPolicy: Qt.TabFocus
                Accessible.name: "Settings"
                onClicked: shell.openSection("settings")
                contentItem: VLIconView {
                    icon: "settings"
                    size: 15
                    color: VLColor.textSecondary
                }
                background: Rectangle {
                    radius: 6
                    color: parent.hovered ? VLColor.bgRaised : "transparent"
                    border.width: parent.activeFocus ? 2 : 0
                    border.color: VLColor.focusRing
                }
            }
        }

        // Status: glass.
        ColumnLayout {
            visible: root.theme.isGlass
            Layout.fillWidth: true
            spacing: 8

            ShieldOrb {
                Layout.alignment: Qt.AlignHCenter
                firewallState: AppModel.firewallState
                size: 120
                action: AppModel.firewallState === "off" ? function() { shell.activateExtension() } : null
            }
            VLText {
                Layout.alignment: Qt.AlignHCenter
                text: root.p.title
                textStyle: VLTextStyle.title2
            }
            VLText {
                Layout.alignment: Qt.AlignHCenter
                text: root.p.counts
                textStyle: VLTextStyle.monoBody
                color: VLColor.textSecondary
            }
            VLText {
                visible: root.p.hasProfile
                Layout.alignment: Qt.AlignHCenter
                text: root.p.profileText
                textStyle: VLTextStyle.caption
                color: VLColor.textTertiary
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 6
                spacing: 10
                PopoverTile {
                    Layout.fillWidth: true
                    label: "VelmoraVPN"
                    value: root.p.vpnValue
                    warns: root.p.vpnWarns
                }
                PopoverTile {
                    Layout.fillWidth: true
                    label: "Kill switch"
                    value: root.p.killSwitchValue
                    warns: root.p.killSwitchWarns
                }
            }
        }

        // Status: signal.
        ColumnLayout {
            visible: !root.theme.isGlass
            Layout.fillWidth: true
            spacing: 10

            StatusHeadline {
                text: root.p.word
                color: VLDesign.firewallStateColor(AppModel.firewallState, root.theme)
                size: 52
            }
            DataList {
                Layout.fillWidth: true
                rows: {
                    const rows = [
                        { label: "VelmoraVPN", value: root.p.vpnValue, tone: root.p.vpnTone },
                        { label: "Kill switch", value: root.p.killSwitchValue, tone: root.p.killSwitchTone }
                    ]
                    if (root.p.hasProfile)
                        rows.push({ label: "Network", value: root.p.networkValue })
                    rows.push({ label: "Open", value: root.p.openValue })
                    rows.push({ label: "Blocked today", value: root.p.blockedToday })
                    return rows
                }
            }
        }

        // The one alert.
        StateBanner {
            visible: root.p.alert === "paused"
            Layout.fillWidth: true
            tone: "warning"
            title: "App rules paused"
            message: root.p.statusHeadline
            actionLabel: "Resume"
            action: function() { shell.resumeAppRules() }
        }
        StateBanner {
            visible: root.p.alert === "killSwitch"
            Layout.fillWidth: true
            tone: "warning"
            title: "Kill switch is holding traffic"
            message: "Connect VelmoraVPN to get back online."
            actionLabel: root.p.killSwitchAction
            action: function() { shell.openVPNApp() }
        }

        // Recently blocked.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            SectionLabel {
                text: "Recently blocked"
            }
            VLText {
                visible: shell.recentlyBlocked.length === 0
                text: "Nothing blocked in the last few minutes."
                textStyle: VLTextStyle.caption
                color: VLColor.textTertiary
            }
            Repeater {
                model: shell.recentlyBlocked
                delegate: AbstractButton {
                    id: blockedRow
                    required property var modelData
                    Layout.fillWidth: true
                    focusPolicy: Qt.TabFocus
                    implicitHeight: 26
                    onClicked: shell.openBlockedConnection(modelData.id)
                    Accessible.name: modelData.appName + " " + modelData.destination
                    background: Rectangle {
                        radius: 6
                        color: blockedRow.hovered ? VLColor.bgRaised : "transparent"
                        border.width: blockedRow.activeFocus ? 2 : 0
                        border.color: VLColor.focusRing
                    }
                    contentItem: RowLayout {
                        spacing: 8
                        AppIconView {
                            path: blockedRow.modelData.appPath
                            bundlePath: blockedRow.modelData.bundlePath
                            size: 18
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                        }
                        VLText {
                            text: blockedRow.modelData.appName
                            textStyle: VLTextStyle.callout
                            elide: Text.ElideRight
                            Layout.maximumWidth: 110
                        }
                        VLText {
                            Layout.fillWidth: true
                            text: blockedRow.modelData.destination
                            textStyle: VLTextStyle.caption
                            color: VLColor.textTertiary
                            elide: Text.ElideRight
                        }
                        VLText {
                            text: blockedRow.modelData.time
                            textStyle: VLTextStyle.monoBody
                            color: VLColor.textTertiary
                        }
                    }
                }
            }
        }

        // Lockdown.
        ColumnLayout {
            visible: root.p.lockdown
            Layout.fillWidth: true
            spacing: 6
            VLText {
                Layout.fillWidth: true
                text: "Lockdown is on: only VelmoraVPN and essential services can connect."
                textStyle: VLTextStyle.caption
                color: VLColor.statusWarning
                wrapMode: Text.WordWrap
            }
            VLPrimaryButton {
                objectName: "turnOffLockdown"
                Layout.fillWidth: true
                text: "Turn off Lockdown"
                onClicked: shell.setLockdown(false)
            }
        }
        ColumnLayout {
            visible: !root.p.lockdown && root.popover.confirmLockdown
            Layout.fillWidth: true
            spacing: 8
            VLText {
                Layout.fillWidth: true
                text: "Block every app except VelmoraVPN until you turn Lockdown off?"
                textStyle: VLTextStyle.caption
                color: VLColor.textSecondary
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                VLSecondaryButton {
                    objectName: "cancelLockdown"
                    text: "Cancel"
                    onClicked: root.popover.confirmLockdown = false
                }
                VLPrimaryButton {
                    objectName: "turnOnLockdown"
                    text: "Turn on Lockdown"
                    onClicked: {
                        shell.setLockdown(true)
                        root.popover.confirmLockdown = false
                    }
                }
            }
        }
        VLSecondaryButton {
            objectName: "askLockdown"
            visible: !root.p.lockdown && !root.popover.confirmLockdown
            enabled: AppModel.connected
            text: "Lockdown…"
            onClicked: root.popover.confirmLockdown = true
        }

        RowDivider {
            Layout.fillWidth: true
        }

        // Footer.
        RowLayout {
            Layout.fillWidth: true
            VLLinkButton {
                text: "Open VelmoraVPN Firewall"
                onClicked: shell.openSection("overview")
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: more
                focusPolicy: Qt.TabFocus
                implicitHeight: 24
                implicitWidth: moreLabel.implicitWidth + 8
                onClicked: moreMenu.open()
                Accessible.name: "More"
                contentItem: VLText {
                    id: moreLabel
                    text: "More"
                    textStyle: VLTextStyle.callout
                    color: VLColor.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 6
                    color: more.hovered ? VLColor.bgRaised : "transparent"
                    border.width: more.activeFocus ? 2 : 0
                    border.color: VLColor.focusRing
                }
                Menu {
                    id: moreMenu
                    y: more.height
                    MenuItem {
                        text: "Pause app rules for 5 minutes"
                        onTriggered: shell.pauseAppRules(300)
                    }
                    MenuItem {
                        text: "Pause app rules for 1 hour"
                        onTriggered: shell.pauseAppRules(3600)
                    }
                    MenuSeparator {}
                    MenuItem {
                        text: "Quit (filtering continues)"
                        onTriggered: shell.quit()
                    }
                }
            }
        }
    }
}
