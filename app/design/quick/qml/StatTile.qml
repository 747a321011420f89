import QtQuick
import Velmora.Design

// One key figure with a caption, an optional unit and an optional detail line. `tone` is a Tone
// case name or undefined; `unit` and `detail` are absent when undefined or null; with an
// `action` function the tile is a button.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    property string label
    property string value
    property var unit: undefined
    property var detail: undefined
    property var tone: undefined
    property bool primary: false
    property var action: null

    readonly property string toneName: tone === undefined || tone === null ? "" : String(tone)
    readonly property var figureLook: VLDesign.statFigure(toneName, primary, theme)
    readonly property bool hasUnit: unit !== undefined && unit !== null
    readonly property bool hasDetail: detail !== undefined && detail !== null
    readonly property real padV: theme.isGlass ? 14 : 12
    readonly property real padH: theme.isGlass ? 18 : 0

    implicitWidth: Math.max(caption.implicitWidth, figureRow.implicitWidth,
                            hasDetail ? detailText.implicitWidth : 0) + 2 * padH
    implicitHeight: content.implicitHeight + 2 * padV
    Accessible.role: typeof action === "function" ? Accessible.Button : Accessible.StaticText
    Accessible.name: label + ", " + value + (hasUnit ? " " + unit : "") + (hasDetail ? ", " + detail : "")
    Accessible.onPressAction: if (typeof action === "function") action()

    Rectangle {
        objectName: "tilePanel"
        anchors.fill: parent
        visible: root.theme.isGlass
        radius: root.theme.radiusMd
        color: root.theme.cardFill
        border.width: 1
        border.color: VLDesign.statOutline(root.toneName, root.theme)
    }
    Rectangle {
        objectName: "tileRule"
        visible: !root.theme.isGlass
        width: parent.width
        height: 1
        color: VLColor.borderDefault
    }
    Column {
        id: content
        x: root.padH
        y: root.padV
        width: root.width - 2 * root.padH
        spacing: 6

        VLText {
            id: caption
            text: root.label
            textStyle: root.theme.label
            color: VLColor.textTertiary
        }
        Item {
            id: figureRow
            implicitWidth: figure.implicitWidth + (root.hasUnit ? 4 + unitText.implicitWidth : 0)
            implicitHeight: figure.implicitHeight
            width: implicitWidth
            height: implicitHeight

            VLText {
                id: figure
                objectName: "tileFigure"
                text: root.value
                textStyle: VLTextStyle.monoData
                // A tone of consequence sets the figure in bold "Inter" 22 instead.
                font.family: root.figureLook.toneFigure ? "Inter" : textStyle.family
                font.pixelSize: root.figureLook.toneFigure ? 22 : textStyle.size
                weight: root.figureLook.toneFigure ? Font.Bold : textStyle.weight
                color: root.figureLook.color
            }
            Text {
                id: unitText
                visible: root.hasUnit
                x: figure.implicitWidth + 4
                anchors.baseline: figure.baseline
                text: root.hasUnit ? String(root.unit) : ""
                textFormat: Text.PlainText
                font.family: "JetBrains Mono"
                font.pixelSize: 11
                color: VLColor.textTertiary
            }
        }
        VLText {
            id: detailText
            visible: root.hasDetail
            width: parent.width
            text: root.hasDetail ? String(root.detail) : ""
            textStyle: VLTextStyle.caption
            color: VLColor.textTertiary
            // A narrow tile (a window about 1,200 px wide) wraps the detail onto a second line
            // rather than cutting it short.
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    // With an action the element is a button: Tab reaches it, Space or Return runs it.
    activeFocusOnTab: typeof action === "function"
    Keys.onSpacePressed: if (typeof action === "function") action()
    Keys.onReturnPressed: if (typeof action === "function") action()
    VLFocusRing { shown: root.activeFocus; radius: root.theme.radiusMd }
    MouseArea {
        anchors.fill: parent
        enabled: typeof root.action === "function"
        onClicked: root.action()
    }
}
