import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// An accent-coloured label without a frame, for inline actions. It neither tracks the pointer
// nor dims when disabled.
T.Button {
    id: control

    readonly property QtObject theme: VLTheme.current
    readonly property color labelColor: VLDesign.linkButtonColor(control.theme, control.down)

    hoverEnabled: false
    padding: 0
    implicitWidth: implicitContentWidth
    // The label stays as it is; the hit area is at least 24 points tall.
    implicitHeight: Math.max(24, implicitContentHeight)

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        // Only the font of the mono label: no capitals, no tracking.
        font: control.theme.isGlass ? glassFont : VLTextStyle.monoLabel.font
        color: control.labelColor
        verticalAlignment: Text.AlignVCenter

        readonly property font glassFont: Qt.font({ family: "Inter", pixelSize: 13, weight: Font.DemiBold })
    }
    background: Item {
        VLFocusRing { shown: control.visualFocus; radius: 4 }
    }
}
