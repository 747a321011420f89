import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// One network profile's editor: its name, how incoming connections are handled, local devices,
// and the three overrides of the main settings. It keeps nothing: every pick reports the field
// and the chosen value with `edited`, and the owner saves the whole profile.
ColumnLayout {
    id: editor

    property string name
    property var rows: []          // { field, title, choices, selection }
    property string localLabel

    signal edited(string field, string value)

    spacing: 10
    Layout.fillWidth: true

    VLText {
        text: editor.name
        textStyle: VLScreenText.semibold15
        color: VLScreenColor.textPrimary
    }
    Repeater {
        model: editor.rows
        delegate: RowLayout {
            id: editorRow
            required property var modelData
            Layout.fillWidth: true

            VLText {
                text: editorRow.modelData.title
                textStyle: VLScreenText.regular12
                color: VLScreenColor.textSecondary
                Layout.preferredWidth: 140
            }
            VLSegmented {
                visible: editorRow.modelData.choices.length > 0
                options: editorRow.modelData.choices
                selection: editorRow.modelData.selection
                controlHeight: 32
                onActivated: (value) => editor.edited(editorRow.modelData.field, value)
            }
            Switch {
                visible: editorRow.modelData.choices.length === 0
                checked: editorRow.modelData.selection === "true"
                Accessible.name: editor.localLabel
                onToggled: {
                    editor.edited(editorRow.modelData.field, checked ? "true" : "false")
                    checked = Qt.binding(() => editorRow.modelData.selection === "true")
                }
            }
            Item { Layout.fillWidth: true }
        }
    }
}
