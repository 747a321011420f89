import QtQuick
import Velmora.Design

// The overview section: the glass cards or the signal board, by the theme's style. A change of
// style replaces one view by the other, each with its own fresh state.
Item {
    id: screen

    readonly property bool glass: VLTheme.current.isGlass

    Loader {
        anchors.fill: parent
        active: screen.glass
        sourceComponent: GlassOverview {}
    }
    Loader {
        anchors.fill: parent
        active: !screen.glass
        sourceComponent: SignalOverview {}
    }
}
