import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A rule between groups of menu items.
T.MenuSeparator {
    padding: 4
    topPadding: 4
    bottomPadding: 4
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    contentItem: Rectangle {
        implicitWidth: 180
        implicitHeight: 1
        color: VLColor.borderDefault
    }
}
