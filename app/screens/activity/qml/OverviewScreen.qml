import QtQuick
import Velmora.Design

// The overview section: the glass cards or the signal board, by the theme's style. A change of
// style replaces one view by the other, each with its own fresh state. Two loaders rather than
// one switching its component: the theme can settle only once the screen is in its window, and
// a loader told to switch while it is still making its first view would be left empty.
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
