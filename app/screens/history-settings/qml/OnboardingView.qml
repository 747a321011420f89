import QtQuick
import QtQuick.Layouts
import Velmora.App
import Velmora.Design
import Velmora.Screens

// The first-run flow: welcome, install, the new-app mode and notifications, forward only.
// The root view shows it until onboarding is done; texts and steps come from OnboardingFace.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current

    OnboardingFace {
        id: face
        appModel: AppModel
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: VLScreenColor.heroTop }
            GradientStop { position: 1; color: VLScreenColor.heroBottom }
        }
    }

    RowLayout {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.topMargin: 44

        VelmoraWordmark {
            markHeight: 20
            product: "Firewall"
        }
        Item { Layout.fillWidth: true }
        VLText {
            objectName: "onboardingStep"
            visible: face.step >= 1
            text: face.stepLabel
            textStyle: VLScreenText.monoCaps11
            color: VLScreenColor.textSecondary
        }
    }

    // The page, centred in the height left under the header.
    Item {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right

        Loader {
            id: page
            anchors.centerIn: parent
            width: Math.min(620, parent.width - 80)
            sourceComponent: face.step === 0 ? welcome
                           : face.step === 1 ? install
                           : face.step === 2 ? modePage : notifications
            // Each page enters with a fade in the theme's timing.
            onLoaded: fadeIn.restart()
            NumberAnimation {
                id: fadeIn
                target: page.item
                property: "opacity"
                from: 0
                to: 1
                duration: root.theme.stateAnimationDuration
                easing.type: root.theme.stateAnimationEasing
            }
        }
    }

    Component {
        id: welcome
        ColumnLayout {
            spacing: 18
            ShieldOrb {
                Layout.alignment: Qt.AlignHCenter
                firewallState: "active"
                size: 180
            }
            VLText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: face.text("welcomeTitle")
                textStyle: VLScreenText.heavy40
                color: VLScreenColor.textPrimary
                wrapMode: Text.Wrap
            }
            VLText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: face.text("welcomeLead")
                textStyle: VLScreenText.regular15
                color: VLScreenColor.neutral
                wrapMode: Text.Wrap
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                StatusChip { label: face.text("chipLocal"); tone: "secure" }
                StatusChip { label: face.text("chipClosed"); tone: "secure" }
                StatusChip { label: face.text("chipVPN"); tone: "info" }
            }
            VLPrimaryButton {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: face.text("getStarted")
                onClicked: face.go(1)
            }
        }
    }

    Component {
        id: install
        ColumnLayout {
            spacing: 16
            VLText {
                text: face.text("installTitle")
                textStyle: VLScreenText.heavy32
                color: VLScreenColor.textPrimary
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            VLText {
                text: face.text("installLead")
                textStyle: VLScreenText.regular15
                color: VLScreenColor.neutral
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            VLCard {
                Layout.fillWidth: true
                padding: 18
                ColumnLayout {
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: face.installSteps
                        delegate: RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 12
                            Rectangle {
                                Layout.alignment: Qt.AlignTop
                                implicitWidth: 24
                                implicitHeight: 24
                                radius: 6
                                color: VLScreenColor.raised
                                VLText {
                                    anchors.centerIn: parent
                                    text: modelData.mark
                                    textStyle: VLScreenText.mono12
                                    color: root.theme.accentColor
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                VLText {
                                    text: modelData.title
                                    textStyle: VLScreenText.semibold15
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
                        }
                    }
                }
            }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Rectangle {
                    implicitWidth: 7
                    implicitHeight: 7
                    radius: 3.5
                    color: face.statusTone === "danger" ? VLScreenColor.dangerDeep
                         : face.statusTone === "neutral" ? VLScreenColor.textSecondary
                         : VLScreenColor[face.statusTone]
                }
                VLText {
                    objectName: "installStatus"
                    text: face.statusText
                    textStyle: VLScreenText.regular13
                    color: face.statusTone === "danger" ? VLScreenColor.danger
                                                        : VLScreenColor.neutral
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            RowLayout {
                spacing: 10
                VLPrimaryButton {
                    text: face.installButtonTitle
                    onClicked: face.pressInstallButton()
                }
                VLSecondaryButton {
                    text: face.text("notNow")
                    onClicked: face.go(2)
                }
            }
        }
    }

    Component {
        id: modePage
        ColumnLayout {
            spacing: 16
            VLText {
                text: face.text("modeTitle")
                textStyle: VLScreenText.heavy32
                color: VLScreenColor.textPrimary
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            VLText {
                text: face.text("modeLead")
                textStyle: VLScreenText.regular15
                color: VLScreenColor.neutral
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                Repeater {
                    model: face.modes
                    delegate: SettingsOptionRow {
                        required property var modelData
                        Layout.fillWidth: true
                        title: modelData.title
                        detail: modelData.detail
                        selected: modelData.selected
                        cornerRadius: root.theme.isGlass ? 16 : 10
                        inset: 14
                        titleStyle: VLScreenText.semibold15
                        idleFill: Qt.rgba(0x3B / 255, 0x42 / 255, 0x52 / 255, 0.6)
                        onClicked: face.chooseMode(modelData.value)
                    }
                }
            }
            VLPrimaryButton {
                text: face.text("continue")
                onClicked: face.applyMode()
            }
        }
    }

    Component {
        id: notifications
        ColumnLayout {
            spacing: 16
            VLText {
                text: face.text("notifyTitle")
                textStyle: VLScreenText.heavy32
                color: VLScreenColor.textPrimary
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            VLText {
                text: face.text("notifyLead")
                textStyle: VLScreenText.regular15
                color: VLScreenColor.neutral
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            RowLayout {
                spacing: 10
                VLPrimaryButton {
                    text: face.text("allowNotify")
                    onClicked: face.requestNotifications()
                }
                VLSecondaryButton {
                    text: face.text("notNow")
                    onClicked: face.finish()
                }
            }
        }
    }
}
