import QtQuick
import Velmora.Design

// The overview section: the glass cards or the signal board, by the theme's style. A change of
// style replaces one view by the other, each with its own fresh state.
Loader {
    sourceComponent: VLTheme.current.isGlass ? glassOverview : signalOverview

    Component {
        id: glassOverview
        GlassOverview {}
    }
    Component {
        id: signalOverview
        SignalOverview {}
    }
}
