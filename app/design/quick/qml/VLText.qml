import QtQuick
import Velmora.Design

// Text in one of the scale's styles: family, size, weight, tracking, line spacing and capitals
// come from `textStyle`; components may override tracking, capitals or weight where their look
// asks for it. Strings are shown as given, never as markup.
Text {
    id: root

    property QtObject textStyle: VLTextStyle.body
    property real tracking: textStyle.tracking
    property bool uppercase: textStyle.uppercase
    property int weight: textStyle.weight

    color: VLColor.textPrimary
    textFormat: Text.PlainText
    font.family: textStyle.family
    font.pixelSize: textStyle.size
    font.weight: root.weight
    font.letterSpacing: root.tracking
    font.capitalization: root.uppercase ? Font.AllUppercase : Font.MixedCase
    lineHeightMode: Text.FixedHeight
    lineHeight: Math.ceil(metrics.height + textStyle.lineSpacing)

    FontMetrics {
        id: metrics
        font: root.font
    }
}
