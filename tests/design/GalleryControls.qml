import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// The stock controls in the design system's Controls style and the components made for the
// windows, in one style. Samples' objectNames start with "sample"; `focusTarget` is given the
// keyboard focus so that the picture shows the focus ring.
Rectangle {
    id: page

    property string styleName: "glass"
    property Item focusTarget: focusedField

    VLTheme.style: styleName
    VLTheme.accent: "frost"
    width: 1200
    height: 900
    color: VLColor.bgBase

    Flow {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24

        ColumnLayout {
            objectName: "sampleFields"
            width: 360
            spacing: 12
            SectionLabel { text: "Text fields" }
            TextField { Layout.fillWidth: true; placeholderText: "Home Wi-Fi" }
            TextField { id: focusedField; Layout.fillWidth: true; text: "example.com" }
            TextField { Layout.fillWidth: true; text: "Disabled"; enabled: false }
            TextArea { Layout.fillWidth: true; placeholderText: "A note for this rule" }
        }

        ColumnLayout {
            objectName: "sampleChoices"
            width: 360
            spacing: 8
            SectionLabel { text: "Choices" }
            CheckBox { text: "Hide addresses in the export"; checked: true }
            CheckBox { text: "Include built-in rules" }
            CheckBox { text: "Partly"; tristate: true; checkState: Qt.PartiallyChecked }
            RadioButton { text: "Ask me"; checked: true }
            RadioButton { text: "Allow new apps" }
            Switch { text: "Open at login"; checked: true }
            Switch { text: "Notify me" }
        }

        ColumnLayout {
            objectName: "sampleButtons"
            width: 360
            spacing: 10
            SectionLabel { text: "Buttons and pickers" }
            RowLayout {
                spacing: 8
                Button { text: "Cancel" }
                Button { text: "Save"; highlighted: true }
                Button { text: "Review"; flat: true }
                ToolButton { text: "⋯" }
            }
            ComboBox { Layout.preferredWidth: 160; model: ["Home", "Work", "Public"] }
            ComboBox { Layout.preferredWidth: 220; model: ["Follow my rules", "Local network only", "Block all"]; currentIndex: 1 }
        }

        ColumnLayout {
            objectName: "sampleRows"
            width: 360
            spacing: 2
            SectionLabel { text: "Selectable rows" }
            ItemDelegate { Layout.fillWidth: true; text: "Firefox"; highlighted: true }
            ItemDelegate { Layout.fillWidth: true; text: "Thunderbird" }
            ItemDelegate { Layout.fillWidth: true; text: "curl" }
        }

        Item {
            objectName: "sampleMenu"
            width: 360
            height: 250
            SectionLabel { text: "Menu" }
            Menu {
                id: menu
                y: 24
                closePolicy: Popup.NoAutoClose
                MenuItem { text: "Copy address" }
                MenuItem { text: "Block this destination"; highlighted: true }
                MenuItem { text: "Show in history"; checkable: true; checked: true }
                MenuSeparator {}
                Menu { title: "Allow for" ; MenuItem { text: "1 hour" } }
                VLMenuItem { text: "Rename…" }
                VLMenuItem { text: "Forget"; destructive: true }
            }
            Component.onCompleted: menu.open()
        }

        Item {
            objectName: "sampleScroll"
            width: 360
            height: 250
            SectionLabel { id: scrollLabel; text: "Scroll bar and tool tip" }
            ScrollView {
                id: scroller
                anchors.top: scrollLabel.bottom
                anchors.topMargin: 8
                width: 200
                height: 150
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                Column {
                    Repeater {
                        model: 20
                        delegate: Label { required property int index; text: "Connection " + (index + 1) }
                    }
                }
            }
            Rectangle {
                id: tipAnchor
                x: 230
                y: 120
                width: 100
                height: 30
                radius: 6
                color: VLColor.bgRaised
                ToolTip.visible: tipAnchor.Window.window !== null
                ToolTip.delay: 0
                ToolTip.text: "Blocked by the kill switch"
            }
        }

        Column {
            objectName: "sampleToasts"
            width: 360
            spacing: 10
            SectionLabel { text: "Toasts" }
            VLToast { message: "Blocked Firefox → example.com"; tone: "secure" }
            VLToast { message: "That didn't work."; tone: "danger" }
            VLToast { message: "DNS filtering is waiting for approval."; tone: "warning" }
            VLToast { message: "History deleted."; tone: "neutral" }
        }

        Item {
            objectName: "sampleDialog"
            width: 360
            height: 220
            SectionLabel { text: "Stock dialog" }
            Dialog {
                id: stockDialog
                y: 24
                width: 340
                modal: false
                closePolicy: Popup.NoAutoClose
                title: "Forget this network?"
                standardButtons: Dialog.Cancel | Dialog.Ok
                Label {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Its profile choice is dropped; the network is asked about again."
                    color: VLColor.textTertiary
                }
            }
            Component.onCompleted: stockDialog.open()
        }

        Column {
            objectName: "sampleShell"
            width: 360
            spacing: 10
            SectionLabel { text: "Shell measures" }
            Row {
                spacing: 10
                Rectangle {
                    width: 80
                    height: 120
                    color: VLShell.sidebarFill
                    VLText { anchors.centerIn: parent; text: "Sidebar"; textStyle: VLScreenText.caption; color: VLScreenColor.textSecondary }
                }
                Rectangle {
                    width: VLShell.iconTile
                    height: VLShell.iconTile
                    radius: VLShell.iconTileRadius
                    color: VLShell.iconTileFill
                    VLIconView { anchors.centerIn: parent; icon: "globe"; size: 22; color: VLTheme.current.accentColor }
                }
                Column {
                    spacing: 4
                    VLText { text: "textSecondary"; textStyle: VLScreenText.callout; color: VLScreenColor.textSecondary }
                    VLText { text: "neutral"; textStyle: VLScreenText.callout; color: VLScreenColor.neutral }
                    VLText { text: "monoCaps"; textStyle: VLScreenText.monoCaps; color: VLScreenColor.textSecondary }
                    VLText { text: VLDesign.timeFormatter.format(new Date(2026, 2, 3, 9, 5, 7)); textStyle: VLScreenText.monoCaption; color: VLScreenColor.textPrimary }
                }
            }
            Rectangle {
                width: 300
                height: VLShell.topBarHeight / 2
                color: VLShell.topBarFill
                VelmoraWordmark { anchors.verticalCenter: parent.verticalCenter; x: 10; markHeight: 17.5; product: "Firewall"; logoAvailable: false }
            }
        }
    }
}
