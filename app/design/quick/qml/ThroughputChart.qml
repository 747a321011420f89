import QtQuick
import Velmora.Design

// Live traffic as two lines over a light grid: download in the accent colour, upload in the
// chart's grey. `down` and `up` are samples in bytes per second, oldest first.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    property var down: []
    property var up: []
    readonly property string accessibilityValue: plot.accessibilityValue

    implicitWidth: 320
    implicitHeight: 120
    Accessible.role: Accessible.Chart
    Accessible.name: "Traffic chart"
    Accessible.description: accessibilityValue

    ThroughputPlot {
        id: plot
        anchors.fill: parent
        down: root.down
        up: root.up
        downColor: root.theme.accentColor
    }
}
