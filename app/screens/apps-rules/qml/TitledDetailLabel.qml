import QtQuick
import Velmora.Design

// A short title above an explanatory sentence. The sentence wraps within the width it is given
// and the label grows with it, so a long explanation is never cut off.
Column {
    id: root

    property string title
    property string detail

    spacing: 2

    VLText {
        objectName: "detailTitle"
        width: root.width
        text: root.title
        textStyle: VLScreenText.callout
        weight: Font.DemiBold
        color: VLScreenColor.textPrimary
        wrapMode: Text.WordWrap
    }
    VLText {
        objectName: "detailSentence"
        width: root.width
        text: root.detail
        textStyle: VLScreenText.caption
        color: VLScreenColor.textSecondary
        wrapMode: Text.WordWrap
    }
}
