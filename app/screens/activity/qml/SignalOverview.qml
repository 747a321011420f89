import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design
import Velmora.App
import Velmora.Screens

// The overview in the signal style: a board of three columns. The state word, its sentence and
// the status rows; the traffic over the last five minutes above the decision log of the newest
// connections; the destinations that are live now.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current

    OverviewFace {
        id: face
        signalStyle: true
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            // A layout fills by default; the state column keeps its width.
            Layout.fillWidth: false
            Layout.preferredWidth: 360 - 2 * 28
            Layout.maximumWidth: 360 - 2 * 28
            Layout.fillHeight: true
            Layout.margins: 28
            spacing: 18

            StatusHeadline {
                objectName: "stateWord"
                Layout.fillWidth: true
                text: face.stateWord
                size: 84
                color: VLDesign.firewallStateColor(face.firewallState, root.theme)
            }
            VLText {
                Layout.fillWidth: true
                text: face.headline
                textStyle: VLScreenText.body
                color: VLScreenColor.neutral
                wrapMode: Text.Wrap
            }
            DataList {
                Layout.fillWidth: true
                rows: face.statusRows
            }
            Item {
                Layout.fillHeight: true
            }
        }
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: VLScreenColor.divider
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 28
            spacing: 18

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: traffic.implicitHeight + 36
                radius: 14
                color: VLScreenColor.surface

                ColumnLayout {
                    id: traffic
                    anchors.fill: parent
                    anchors.margins: 18
                    spacing: 12

                    RowLayout {
                        Layout.fillWidth: true

                        VLText {
                            text: "TRAFFIC · LAST 5 MIN"
                            textStyle: VLScreenText.monoCaps
                            color: VLScreenColor.textSecondary
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        VLText {
                            objectName: "rateText"
                            text: face.rateText
                            textStyle: VLScreenText.monoCaption
                            color: root.theme.accentColor
                        }
                    }
                    ThroughputChart {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 180
                        down: AppModel.downSeries
                        up: AppModel.upSeries
                    }
                }
            }
            VLText {
                text: "DECISION LOG"
                textStyle: VLScreenText.monoCaps
                color: VLScreenColor.textSecondary
            }
            ListView {
                objectName: "decisionLog"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: face.log
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                header: Rectangle {
                    width: ListView.view.width
                    height: 1
                    color: VLScreenColor.hairline
                }
                delegate: SignalLogRow {
                    required property var row
                    width: ListView.view.width
                    entry: row
                    onOpened: (id) => face.openLogRecord(id)
                }
            }
        }
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: VLScreenColor.divider
        }
        ColumnLayout {
            Layout.fillWidth: false
            Layout.preferredWidth: 300 - 2 * 24
            Layout.maximumWidth: 300 - 2 * 24
            Layout.fillHeight: true
            Layout.margins: 24
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: 12

                VLText {
                    text: "DESTINATIONS NOW"
                    textStyle: VLScreenText.monoCaps
                    color: VLScreenColor.textSecondary
                }
                Item {
                    Layout.fillWidth: true
                }
                VLText {
                    text: "DIR · DATA"
                    textStyle: VLScreenText.monoCaps
                    color: VLScreenColor.textSecondary
                }
            }
            Repeater {
                model: face.destinations
                SignalDestinationRow {
                    required property var row
                    Layout.fillWidth: true
                    entry: row
                }
            }
            VLLinkButton {
                Layout.topMargin: 14
                text: "ALL CONNECTIONS →"
                onClicked: face.openSection("connections")
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }
}
