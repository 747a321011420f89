import QtQuick
import Velmora.Design

// The title line at the top of a card, with an optional note 6 points after it. A trailing
// note that is null or undefined is absent; an empty string is present.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    property string text
    property var trailing: undefined
    readonly property bool hasTrailing: trailing !== undefined && trailing !== null

    implicitWidth: title.implicitWidth + (hasTrailing ? 6 + note.implicitWidth : 0)
    implicitHeight: Math.max(title.implicitHeight, hasTrailing ? note.implicitHeight : 0)
    Accessible.role: Accessible.Heading
    Accessible.name: hasTrailing ? text + " " + trailing : text

    VLText {
        id: title
        text: root.text
        textStyle: root.theme.isGlass ? VLTextStyle.title3 : VLTextStyle.monoLabel
        color: root.theme.isGlass ? VLColor.textPrimary : VLColor.textTertiary
    }
    VLText {
        id: note
        objectName: "cardTitleTrailing"
        visible: root.hasTrailing
        x: title.implicitWidth + 6
        anchors.baseline: title.baseline
        text: root.hasTrailing ? String(root.trailing) : ""
        textStyle: root.theme.isGlass ? VLTextStyle.callout : VLTextStyle.monoLabel
        color: VLColor.textTertiary
    }
}
