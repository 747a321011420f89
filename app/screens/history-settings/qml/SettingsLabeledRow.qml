import QtQuick
import QtQuick.Layouts
import Velmora.Design

// A settings line: a semibold title (with an optional detail under it) on the left and a
// control on the right, vertically centred.
RowLayout {
    id: root

    property string title
    property string detail
    default property alias control: slot.data

    spacing: 12

    ColumnLayout {
        spacing: 3
        Layout.fillWidth: true

        VLText {
            text: root.title
            textStyle: VLScreenText.regular13
            weight: Font.DemiBold
            color: VLScreenColor.textPrimary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        VLText {
            visible: root.detail.length > 0
            text: root.detail
            textStyle: VLScreenText.regular12
            color: VLScreenColor.textSecondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
    Item {
        id: slot
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
