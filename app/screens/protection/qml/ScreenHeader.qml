import QtQuick
import QtQuick.Layouts
import Velmora.Design

// A screen's title and the sentence under it.
ColumnLayout {
    property string title
    property string subtitle

    spacing: 4
    Layout.fillWidth: true

    PageTitle {
        text: parent.title
    }
    VLText {
        text: parent.subtitle
        textStyle: VLScreenText.regular13
        color: VLScreenColor.textSecondary
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
}
