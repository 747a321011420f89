import QtQuick
import Velmora.Design

// The rounded card that lists and the connection details pane sit on: a lighter panel with a
// fine border in the glass style, a flat darker one in the signal style. Children are clipped to
// its rectangle, not to its rounded corners, so a list keeps `cornerClearance` free above and
// below its rows (a header row may sit in the top band): rows then never paint over a corner.
Rectangle {
    readonly property bool glass: VLTheme.current.isGlass
    readonly property real cornerClearance: radius

    radius: glass ? 24 : 14
    color: glass ? "#3B4252" : "#2E3440"
    border.width: glass ? 1 : 0
    border.color: VLScreenColor.divider
    clip: true
}
