import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design
import Velmora.App

// The glass style's navigation: wordmark, one row per screen, the apps needing review, and a
// card with the firewall's state, the VPN and the current network's profile.
Rectangle {
    id: root

    readonly property QtObject theme: VLTheme.current
    property string hover: ""

    color: VLColor.bgSunken
    implicitWidth: VLSize.sidebarDesktop

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.bottomMargin: 14
        spacing: 0

        VelmoraWordmark {
            Layout.topMargin: 44
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.bottomMargin: 22
            markHeight: 20
            product: "Firewall"
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            // A row cut by the list's end stays clear of the state card.
            Layout.bottomMargin: 12
            contentHeight: list.implicitHeight + 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: list
                width: parent.width
                spacing: 0

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Repeater {
                        model: shell.sections
                        delegate: SidebarRow {
                            required property var modelData
                            Layout.fillWidth: true
                            entry: modelData
                            selected: AppModel.section === modelData.name
                            pointerOver: root.hover === modelData.name
                            onEntered: root.hover = modelData.name
                            onExited: if (root.hover === modelData.name) root.hover = ""
                        }
                    }
                }

                SectionLabel {
                    visible: shell.reviewRows.length > 0
                    Layout.topMargin: 26
                    Layout.bottomMargin: 8
                    Layout.leftMargin: 10
                    Layout.rightMargin: 10
                    text: "Needs review"
                }
                Repeater {
                    model: shell.reviewRows
                    delegate: ReviewRow {
                        required property var modelData
                        Layout.fillWidth: true
                        entry: modelData
                    }
                }
            }
        }

        SidebarStateCard {
            Layout.fillWidth: true
        }
    }
}
