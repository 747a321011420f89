import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A row of labelled segments in a rounded track; the segments whose value equals `selection`
// are highlighted. `options` is a list of { value, title }. A click (or Space on a segment
// that has the keyboard focus) reports the segment's value with `activated(value)`, also when
// it is already selected; the control never writes `selection` itself, so the owner's binding
// stays the one source: `selection: model.mode; onActivated: (v) => model.mode = v`.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    property var options: []
    property var selection
    property bool mono: false
    property real controlHeight: 26
    // True from a click until the highlight has settled, so outside changes jump.
    property bool animating: false

    signal activated(var value)

    function same(a, b) {
        return a === b || ((a === null || a === undefined) && (b === null || b === undefined))
    }
    function choose(value) {
        animating = true
        settle.restart()
        activated(value)
    }

    implicitWidth: segments.implicitWidth + 6
    implicitHeight: Math.max(segments.implicitHeight + 6, 6)

    Timer {
        id: settle
        interval: root.theme.stateAnimationDuration
        onTriggered: root.animating = false
    }
    Rectangle {
        anchors.fill: parent
        radius: root.theme.radiusSm
        color: VLColor.bgRaised
        border.width: 1
        border.color: VLColor.borderSubtle
    }
    Row {
        id: segments
        x: 3
        y: 3
        spacing: 4

        Repeater {
            model: root.options
            delegate: T.AbstractButton {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: root.same(modelData.value, root.selection)
                readonly property bool monoLook: root.mono || !root.theme.isGlass
                property color fill: selected ? VLColor.actionPrimary : "transparent"
                property color ink: selected ? VLColor.textOnAction : VLColor.textTertiary

                objectName: "segment" + index
                implicitWidth: label.implicitWidth + 24
                implicitHeight: Math.max(root.controlHeight - 6, label.implicitHeight)
                padding: 0
                focusPolicy: Qt.StrongFocus
                onClicked: root.choose(segment.modelData.value)
                Accessible.role: Accessible.Button
                Accessible.name: String(modelData.title)
                Accessible.checkable: true
                Accessible.checked: selected

                Behavior on fill {
                    enabled: root.animating
                    ColorAnimation {
                        duration: root.theme.stateAnimationDuration
                        easing.type: root.theme.stateAnimationEasing
                    }
                }
                Behavior on ink {
                    enabled: root.animating
                    ColorAnimation {
                        duration: root.theme.stateAnimationDuration
                        easing.type: root.theme.stateAnimationEasing
                    }
                }

                background: Rectangle {
                    radius: root.theme.isGlass ? 8 : 4
                    color: segment.fill

                    VLFocusRing {
                        shown: segment.visualFocus
                        gap: 0
                        radius: parent.radius + 2
                    }
                }
                contentItem: Item {}
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: String(segment.modelData.title)
                    textFormat: Text.PlainText
                    color: segment.ink
                    font.family: segment.monoLook ? "JetBrains Mono" : "Inter"
                    font.pixelSize: segment.monoLook ? 11 : 12
                    font.weight: segment.monoLook || !segment.selected ? Font.Normal : Font.DemiBold
                    font.capitalization: segment.monoLook ? Font.AllUppercase : Font.MixedCase
                }
            }
        }
    }
}
