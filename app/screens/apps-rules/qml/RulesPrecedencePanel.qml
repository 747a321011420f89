import QtQuick
import QtQuick.Layouts
import Velmora.Design

// "How rules are applied": the eleven stages in the order the filter goes through them.
VLCard {
    id: panel

    readonly property QtObject theme: VLTheme.current
    property var lines: []
    property string footnote

    padding: 18
    hero: false

    ColumnLayout {
        width: panel.availableWidth
        spacing: 10

        CardTitle {
            Layout.fillWidth: true
            text: "How rules are applied"
        }
        Repeater {
            model: panel.lines
            RowLayout {
                required property int index
                required property string modelData
                Layout.fillWidth: true
                spacing: 10
                VLText {
                    Layout.preferredWidth: 14
                    Layout.alignment: Qt.AlignTop
                    text: String(index + 1)
                    textStyle: VLScreenText.monoCaption
                    color: panel.theme.accentColor
                }
                VLText {
                    Layout.fillWidth: true
                    text: modelData
                    textStyle: VLScreenText.caption
                    color: VLScreenColor.neutral
                    wrapMode: Text.Wrap
                }
            }
        }
        VLText {
            objectName: "precedenceFootnote"
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: panel.footnote
            textStyle: VLScreenText.caption
            color: VLScreenColor.textSecondary
            wrapMode: Text.Wrap
        }
    }
}
