import QtQuick
import Velmora.Design

// The one-line heavy headline of the overview and the popover; it shrinks to half its size
// before it is cut.
Text {
    property real size: 40

    textFormat: Text.PlainText
    font.family: "Inter"
    font.pixelSize: size
    font.weight: Font.ExtraBold
    font.letterSpacing: -0.05 * size
    maximumLineCount: 1
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
    fontSizeMode: Text.HorizontalFit
    minimumPixelSize: Math.max(1, Math.floor(size / 2))
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
