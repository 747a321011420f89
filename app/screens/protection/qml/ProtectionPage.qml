import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// The frame of the protection screens: a vertical scroll view with its indicator shown,
// holding a leading-aligned column with 20 points between its items and 32 of padding.
ScrollView {
    id: page

    default property alias content: column.data
    readonly property real contentWidthAvailable: page.availableWidth - 64

    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 64
    ScrollBar.vertical.policy: ScrollBar.AsNeeded
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    ColumnLayout {
        id: column
        x: 32
        y: 32
        width: page.contentWidthAvailable
        spacing: 20
    }
}
