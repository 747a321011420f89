import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design
import Velmora.App

// The signal style's navigation: wordmark, one tab per screen, the jump-to search and the
// state chip, in one bar across the top.
Rectangle {
    id: root

    readonly property QtObject theme: VLTheme.current

    color: VLColor.bgSunken
    implicitHeight: VLSize.signalTopBar

    RowLayout {
        anchors.fill: parent
        anchors.rightMargin: 20
        spacing: 20

        Item { Layout.preferredWidth: 0 }
        VelmoraWordmark {
            markHeight: 18
        }
        RowLayout {
            Layout.fillHeight: true
            spacing: 14
            Repeater {
                model: shell.sections
                delegate: AbstractButton {
                    id: tab
                    required property var modelData
                    readonly property bool selected: AppModel.section === modelData.name
                    Layout.fillHeight: true
                    focusPolicy: Qt.TabFocus
                    onClicked: shell.selectSection(modelData.name)
                    Accessible.name: modelData.title
                    Accessible.selected: selected
                    contentItem: VLText {
                        text: tab.modelData.tab
                        textStyle: VLTextStyle.monoLabel
                        verticalAlignment: Text.AlignVCenter
                        color: tab.selected ? VLColor.textPrimary : VLColor.textTertiary
                    }
                    background: Item {
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 2
                            color: tab.selected ? root.theme.accentColor : "transparent"
                        }
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: -3
                            visible: tab.activeFocus
                            color: "transparent"
                            radius: 4
                            border.width: 2
                            border.color: VLColor.focusRing
                        }
                    }
                }
            }
        }
        VLSearchField {
            Layout.maximumWidth: 300
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            prompt: "Jump to app or destination…"
            shortcutHint: "Ctrl+K"
            text: shell.searchText
            onTextChanged: if (text !== shell.searchText) shell.searchText = text
            Keys.onReturnPressed: shell.submitSearch()
            Keys.onEnterPressed: shell.submitSearch()
        }
        Item { Layout.fillWidth: true }
        StatusChip {
            label: shell.chipText
            tone: shell.chipTone
            tinted: true
        }
    }
}
