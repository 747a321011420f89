import QtQuick
import Velmora.Design

// A read-only list of label and value pairs under a top rule. `rows` holds objects
// { label, value, tone } with an optional tone; a row is identified by its label. Values can
// be selected and copied and show at most two lines.
Column {
    id: root

    property var rows: []

    spacing: 0

    Rectangle {
        width: root.width
        height: 1
        color: VLColor.borderDefault
    }
    Repeater {
        model: root.rows
        delegate: Item {
            id: row

            required property var modelData
            readonly property string tone: modelData.tone === undefined || modelData.tone === null
                                           ? "" : String(modelData.tone)

            width: root.width
            implicitWidth: label.implicitWidth + 32 + value.implicitWidth
            height: Math.max(38, Math.max(label.implicitHeight, value.height) + 8)
            Accessible.role: Accessible.StaticText
            Accessible.name: String(modelData.label) + ", " + String(modelData.value)

            VLText {
                id: label
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: String(row.modelData.label)
                textStyle: VLTextStyle.monoLabel
                color: VLColor.textTertiary
            }
            TextEdit {
                id: value
                objectName: "dataValue"
                readonly property string fullText: String(row.modelData.value)
                // At least 8 points from the label, and the 12-point stack spacing on both sides.
                readonly property real available: Math.max(0, row.width - label.implicitWidth - 32)
                readonly property real twoLines: 2 * metrics.lineSpacing

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, available)
                height: Math.min(contentHeight, twoLines)
                clip: true
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignRight
                // A value longer than two lines ends with an ellipsis; while the user selects in
                // it the whole value is there to copy.
                text: activeFocus ? fullText : VLDesign.elideLines(fullText, font, available, 2)
                color: VLDesign.dataValueColor(row.tone)
                selectionColor: VLColor.actionPrimary
                selectedTextColor: VLColor.textOnAction
                font: VLTextStyle.monoBody.font

                FontMetrics {
                    id: metrics
                    font: value.font
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: VLColor.borderSubtle
            }
        }
    }
}
