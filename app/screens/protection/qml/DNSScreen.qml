import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.App
import Velmora.Design
import Velmora.Screens

// DNS filtering: the status card with the main switch, the blocklists, the user's own lists,
// the recent lookups and what DNS filtering can't see. Texts and decisions come from the dnsFace.
ProtectionPage {
    id: screen

    DNSScreenFace {
        id: dnsFace
        model: AppModel
        lists: Blocklists
    }

    ScreenHeader {
        title: "DNS filtering"
        subtitle: dnsFace.texts.subtitle
    }

    // The status card.
    ProtectionCard {
        RowLayout {
            spacing: 24
            Layout.fillWidth: true

            ColumnLayout {
                spacing: 10
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop

                RowLayout {
                    Layout.fillWidth: true
                    CardTitle { text: dnsFace.texts.statusTitle }
                    Item { Layout.fillWidth: true }
                    Switch {
                        id: mainSwitch
                        objectName: "dnsMainSwitch"
                        checked: dnsFace.filteringOn
                        Accessible.name: "Filter DNS"
                        onToggled: {
                            dnsFace.setFilteringOn(checked)
                            checked = Qt.binding(() => dnsFace.filteringOn)
                        }
                    }
                }
                RowLayout {
                    spacing: 8
                    StatusChip {
                        label: dnsFace.statusLabel
                        tone: dnsFace.statusTone
                        tinted: true
                    }
                    VLLinkButton {
                        visible: dnsFace.askAgainShown
                        text: "Ask again"
                        onClicked: dnsFace.askAgain()
                    }
                }
                VLText {
                    text: dnsFace.texts.proxyNote
                    textStyle: VLScreenText.regular12
                    color: VLScreenColor.textSecondary
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
            DataList {
                rows: dnsFace.statusRows
                Layout.preferredWidth: 320
                Layout.alignment: Qt.AlignTop
            }
        }
    }

    RowLayout {
        spacing: 16
        Layout.fillWidth: true

        ColumnLayout {
            spacing: 16
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.preferredWidth: 1

            // The blocklist card.
            ProtectionCard {
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    CardTitle { text: "Blocklists" }
                    Item { Layout.fillWidth: true }
                    VLLinkButton {
                        text: dnsFace.updateLabel
                        enabled: dnsFace.updateEnabled
                        onClicked: dnsFace.updateNow()
                    }
                }
                Repeater {
                    model: dnsFace.categoryRows
                    delegate: ColumnLayout {
                        required property var modelData
                        spacing: 0
                        Layout.fillWidth: true
                        VLToggleRow {
                            id: categoryToggle
                            title: modelData.title
                            subtitle: modelData.subtitle
                            isOn: modelData.on
                            Layout.fillWidth: true
                            onToggled: dnsFace.setCategory(modelData.id, isOn)
                        }
                        RowDivider {
                            visible: !modelData.last
                            Layout.fillWidth: true
                        }
                    }
                }
                VLText {
                    visible: dnsFace.lastError !== ""
                    text: dnsFace.lastError
                    textStyle: VLScreenText.regular12
                    color: VLScreenColor.warning
                    wrapMode: Text.WordWrap
                    topPadding: 6
                    Layout.fillWidth: true
                }
                RowDivider {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                }
                VLToggleRow {
                    title: dnsFace.texts.bypassTitle
                    subtitle: dnsFace.texts.bypassSubtitle
                    isOn: dnsFace.blockBypass
                    Layout.fillWidth: true
                    onToggled: {
                        dnsFace.setBlockBypass(isOn)
                        isOn = Qt.binding(() => dnsFace.blockBypass)
                    }
                }
            }

            OwnListsCard {
                face: dnsFace
            }
        }

        RecentLookupsCard {
            face: dnsFace
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.preferredWidth: 1
        }
    }

    StateBanner {
        tone: "warning"
        title: dnsFace.texts.bannerTitle
        message: dnsFace.texts.bannerMessage
        Layout.fillWidth: true
    }
}
