import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// One known network: its kind, name, when it was last joined, its profile and its options
// (rename, forget).
Item {
    id: row

    required property QtObject face
    required property string id
    required property string name
    required property bool wifi
    required property bool current
    required property string detail
    required property string profileID
    required property int profileIndex
    required property string optionsLabel
    readonly property QtObject theme: VLTheme.current

    implicitHeight: Math.max(44, layout.implicitHeight + 8)

    RowLayout {
        id: layout
        anchors.fill: parent
        spacing: 10

        VLIconView {
            icon: row.wifi ? "globe" : "lan"
            size: 14
            color: VLScreenColor.textSecondary
        }
        // The card is narrow beside the profile picker: the name and the detail wrap onto a
        // second line rather than being cut short, and the current network's mark leads the
        // detail line so that the name has the whole width.
        ColumnLayout {
            spacing: 1
            Layout.fillWidth: true
            VLText {
                text: row.name
                textStyle: VLScreenText.regular13
                weight: Font.DemiBold
                color: VLScreenColor.textPrimary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                VLText {
                    visible: row.current
                    text: "CURRENT"
                    textStyle: VLScreenText.monoCaps11
                    color: row.theme.accentColor
                    Layout.alignment: Qt.AlignTop
                }
                VLText {
                    text: row.detail
                    textStyle: VLScreenText.regular12
                    color: VLScreenColor.textSecondary
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
        ComboBox {
            id: picker
            Layout.preferredWidth: 110
            Layout.leftMargin: 6
            model: row.face.profileChoices
            textRole: "title"
            valueRole: "value"
            currentIndex: row.profileIndex
            onActivated: (index) => {
                row.face.chooseProfile(row.face.profileChoices[index].value, row.id)
                currentIndex = Qt.binding(() => row.profileIndex)
            }
        }
        ToolButton {
            Layout.preferredWidth: 26
            Accessible.name: row.optionsLabel
            contentItem: VLIconView {
                icon: "settings"
                size: 13
                color: VLScreenColor.neutral
            }
            onClicked: options.popup()

            Menu {
                id: options
                VLMenuItem {
                    text: "Rename\u2026"
                    onTriggered: row.face.startRename(row.id)
                }
                VLMenuItem {
                    text: "Forget"
                    destructive: true
                    onTriggered: row.face.forget(row.id)
                }
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: VLScreenColor.divider
    }
}
