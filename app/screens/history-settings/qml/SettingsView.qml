import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Velmora.App
import Velmora.Design
import Velmora.Screens

// The settings screen: every global choice not tied to one app, network or the VPN, the
// recovery card and About, in two columns. Texts and decisions come from SettingsFace.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    readonly property real cardRadius: theme.isGlass ? 16 : 10

    SettingsFace {
        id: face
        appModel: AppModel
    }

    Flickable {
        id: scroller
        objectName: "settingsScroller"
        anchors.fill: parent
        contentHeight: page.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Basic.ScrollBar.vertical: Basic.ScrollBar { policy: Basic.ScrollBar.AsNeeded }

        ColumnLayout {
            id: page
            x: 32
            y: 32
            width: scroller.width - 64
            spacing: 20

            PageTitle { text: face.text("title") }

            RowLayout {
                Layout.fillWidth: true
                spacing: 16

                // Left: New apps, Notifications, Privacy.
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    spacing: 16

                    VLCard {
                        Layout.fillWidth: true
                        padding: 18
                        ColumnLayout {
                            width: parent.width
                            spacing: 12
                            CardTitle { text: face.text("newApps") }
                            VLText {
                                text: face.text("newAppsIntro")
                                textStyle: VLScreenText.regular12
                                color: VLScreenColor.textSecondary
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                            Repeater {
                                model: face.newAppModes
                                delegate: SettingsOptionRow {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    title: modelData.title
                                    detail: modelData.detail
                                    selected: modelData.selected
                                    onClicked: face.chooseNewAppMode(modelData.value)
                                }
                            }
                            SettingsToggle {
                                Layout.fillWidth: true
                                title: face.text("trustApple")
                                subtitle: face.text("trustAppleDetail")
                                value: face.trustAppleSoftware
                                onChangedTo: (on) => face.setTrustAppleSoftware(on)
                            }
                            SettingsLabeledRow {
                                Layout.fillWidth: true
                                title: face.text("fallbackTitle")
                                detail: face.text("fallbackDetail")
                                VLSegmented {
                                    options: face.fallbackOptions
                                    selection: face.askFallback
                                    controlHeight: 32
                                    onActivated: (value) => face.setAskFallback(value)
                                }
                            }
                            SettingsToggle {
                                Layout.fillWidth: true
                                title: face.text("inferHostnames")
                                subtitle: face.text("inferHostnamesDetail")
                                value: face.inferHostnames
                                onChangedTo: (on) => face.setInferHostnames(on)
                            }
                        }
                    }

                    VLCard {
                        Layout.fillWidth: true
                        padding: 18
                        ColumnLayout {
                            width: parent.width
                            spacing: 4
                            CardTitle { text: face.text("notifications") }
                            SettingsToggle {
                                Layout.fillWidth: true
                                title: face.text("notifyNewApps")
                                subtitle: face.text("notifyNewAppsDetail")
                                value: face.notifyNewApps
                                onChangedTo: (on) => face.setNotifyNewApps(on)
                            }
                            SettingsToggle {
                                Layout.fillWidth: true
                                title: face.text("notifyKillSwitch")
                                subtitle: face.text("notifyKillSwitchDetail")
                                value: face.notifyKillSwitch
                                onChangedTo: (on) => face.setNotifyKillSwitch(on)
                            }
                            SettingsToggle {
                                Layout.fillWidth: true
                                title: face.text("notifyBlocked")
                                subtitle: face.text("notifyBlockedDetail")
                                value: face.notifyBlocked
                                onChangedTo: (on) => face.setNotifyBlocked(on)
                            }
                            VLLinkButton {
                                Layout.topMargin: 6
                                text: face.text("allowNotifications")
                                onClicked: face.requestNotificationPermission()
                            }
                        }
                    }

                    VLCard {
                        Layout.fillWidth: true
                        padding: 18
                        ColumnLayout {
                            width: parent.width
                            spacing: 12
                            CardTitle { text: face.text("privacy") }
                            VLText {
                                text: face.text("privacyText")
                                textStyle: VLScreenText.regular13
                                color: VLScreenColor.neutral
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                            SettingsLabeledRow {
                                Layout.fillWidth: true
                                title: face.text("keepHistory")
                                VLSegmented {
                                    options: face.retentionOptions
                                    selection: face.historyRetentionDays
                                    controlHeight: 32
                                    onActivated: (value) => face.setHistoryRetentionDays(value)
                                }
                            }
                            VLLinkButton {
                                text: face.text("deleteHistory")
                                onClicked: face.deleteHistoryNow()
                            }
                        }
                    }
                }

                // Right: Appearance, General, Recovery, About.
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    spacing: 16

                    VLCard {
                        Layout.fillWidth: true
                        padding: 18
                        ColumnLayout {
                            width: parent.width
                            spacing: 14
                            CardTitle { text: face.text("appearance") }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 12
                                Repeater {
                                    model: face.styles
                                    delegate: SettingsStyleTile {
                                        required property var modelData
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        styleName: modelData.value
                                        title: modelData.title
                                        subtitle: modelData.detail
                                        selected: modelData.selected
                                        onClicked: face.setStyle(modelData.value)
                                    }
                                }
                            }
                            SettingsLabeledRow {
                                Layout.fillWidth: true
                                title: face.text("accent")
                                Row {
                                    spacing: 8
                                    Repeater {
                                        model: VLDesign.accents
                                        delegate: SettingsSwatch {
                                            required property var modelData
                                            swatchColor: modelData.color
                                            title: modelData.displayName
                                            selected: face.accent === modelData.value
                                            onClicked: face.setAccent(modelData.value)
                                        }
                                    }
                                }
                            }
                            SettingsLabeledRow {
                                Layout.fillWidth: true
                                title: face.text("popover")
                                VLSegmented {
                                    options: face.popoverOptions
                                    selection: face.popoverStyle
                                    controlHeight: 32
                                    onActivated: (value) => face.setPopoverStyle(value)
                                }
                            }
                        }
                    }

                    VLCard {
                        Layout.fillWidth: true
                        padding: 18
                        ColumnLayout {
                            width: parent.width
                            spacing: 4
                            CardTitle { text: face.text("general") }
                            SettingsToggle {
                                Layout.fillWidth: true
                                title: face.text("openAtLogin")
                                subtitle: face.text("openAtLoginDetail")
                                value: face.launchAtLogin
                                onChangedTo: (on) => face.setLaunchAtLogin(on)
                            }
                        }
                    }

                    VLCard {
                        Layout.fillWidth: true
                        padding: 18
                        ColumnLayout {
                            width: parent.width
                            spacing: 12
                            CardTitle { text: face.text("recovery") }
                            VLText {
                                text: face.text("recoveryIntro")
                                textStyle: VLScreenText.regular12
                                color: VLScreenColor.textSecondary
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                            Repeater {
                                model: face.recoveryRows
                                delegate: RowLayout {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    spacing: 12
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        VLText {
                                            text: modelData.title
                                            textStyle: VLScreenText.regular13
                                            weight: Font.DemiBold
                                            color: VLScreenColor.textPrimary
                                            wrapMode: Text.Wrap
                                            Layout.fillWidth: true
                                        }
                                        VLText {
                                            text: modelData.detail
                                            textStyle: VLScreenText.regular12
                                            color: VLScreenColor.textSecondary
                                            wrapMode: Text.Wrap
                                            Layout.fillWidth: true
                                        }
                                    }
                                    Item { Layout.minimumWidth: 8 }
                                    Loader {
                                        sourceComponent: modelData.primary ? primaryButton
                                                                           : secondaryButton
                                        property string label: modelData.buttonLabel
                                        property string rowId: modelData.id
                                    }
                                }
                            }
                        }
                    }

                    VLCard {
                        Layout.fillWidth: true
                        padding: 18
                        ColumnLayout {
                            width: parent.width
                            spacing: 10
                            CardTitle { text: face.text("about") }
                            DataList {
                                Layout.fillWidth: true
                                rows: face.aboutRows
                            }
                            SectionLabel { text: face.text("acknowledgements") }
                            VLText {
                                text: face.text("credits")
                                textStyle: VLScreenText.regular12
                                color: VLScreenColor.textSecondary
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                            VLLinkButton {
                                text: face.text("creditsLink")
                                onClicked: face.openCredits()
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: primaryButton
        VLPrimaryButton {
            text: parent ? parent.label : ""
            onClicked: face.recoveryAction(parent.rowId)
        }
    }
    Component {
        id: secondaryButton
        VLSecondaryButton {
            text: parent ? parent.label : ""
            onClicked: face.recoveryAction(parent.rowId)
        }
    }

    // The four confirmations follow the face: one dialog, opened while one is asked for.
    VLConfirmDialog {
        id: confirmation
        objectName: "settingsConfirmation"
        readonly property var asked: face.confirmation
        title: asked.open ? asked.title : ""
        message: asked.open ? asked.message : ""
        actionLabel: asked.open ? asked.action : ""
        destructive: asked.open ? asked.destructive : false
        onAskedChanged: if (asked.open && !opened) open()
        onAccepted: face.confirm()
        onRejected: face.cancel()
    }
}
