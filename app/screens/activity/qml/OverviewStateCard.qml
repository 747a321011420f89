import QtQuick
import QtQuick.Layouts
import Velmora.Design

// The glass overview's main card: the orb, the state title, the detail line, the headline, the
// firewall, VPN and kill switch chips, and, while the firewall is off, the button that switches
// it on (the orb does the same then).
VLCard {
    id: card

    required property QtObject face

    padding: 20
    hero: true

    // The orb keeps its full size where the window allows and gives way where it does not, so
    // the card never pushes the tiles out of the screen.
    readonly property real orbSize: Math.max(96, Math.min(200,
        (availableHeight - 56 - body.implicitHeight - body.spacing) / 1.1))

    contentItem: Item {
        // The smallest orb's height, so the card's own size never depends on the orb's.
        implicitHeight: 96 * 1.1 + column.spacing + body.implicitHeight

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            width: parent.width
            spacing: 14

            ShieldOrb {
                objectName: "overviewOrb"
                Layout.alignment: Qt.AlignHCenter
                firewallState: card.face.firewallState
                size: card.orbSize
                actionLabel: card.face.orbLabel
                action: card.face.canTurnOn ? function() { card.face.turnOnFirewall() } : null
            }
            ColumnLayout {
                id: body
                Layout.fillWidth: true
                spacing: 14

                VLText {
                    Layout.alignment: Qt.AlignHCenter
                    text: card.face.stateTitle
                    textStyle: VLScreenText.heavy40
                    color: VLScreenColor.textPrimary
                }
                VLText {
                    objectName: "overviewDetailLine"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: column.width
                    text: card.face.detailLine
                    Layout.preferredWidth: Math.min(implicitWidth, column.width)
                    textStyle: VLScreenText.monoCaption
                    color: VLScreenColor.neutral
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                VLText {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: Math.min(460, column.width)
                    text: card.face.headline
                    textStyle: VLScreenText.callout
                    color: VLScreenColor.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Flow {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: column.width
                    Layout.preferredWidth: Math.min(chipsWidth, column.width)
                    spacing: 8
                    readonly property real chipsWidth: {
                        let w = 0
                        for (let i = 0; i < chips.count; ++i) w += chips.itemAt(i).implicitWidth
                        return w + 8 * Math.max(0, chips.count - 1)
                    }

                    Repeater {
                        id: chips
                        model: 3
                        StatusChip {
                            required property int index
                            label: card.face.chips[index].label
                            tone: card.face.chips[index].tone
                            tinted: false
                        }
                    }
                }
                VLPrimaryButton {
                    objectName: "turnOnButton"
                    visible: card.face.canTurnOn
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    text: "Turn on the firewall"
                    onClicked: card.face.turnOnFirewall()
                }
            }
        }
    }
}
