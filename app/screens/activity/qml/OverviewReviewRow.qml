import QtQuick
import QtQuick.Layouts
import Velmora.Design

// One app of the review list: its icon, name and what is new about it, with "Block" and
// "Allow" for a new app or "Review" for one whose code changed.
RowLayout {
    id: row

    property var entry

    signal block(string appKey)
    signal allow(string appKey)
    signal review(string appKey)

    spacing: 10

    AppIconView {
        path: row.entry.path
        bundlePath: row.entry.bundlePath
        size: 26
        Layout.preferredWidth: 26
        Layout.preferredHeight: 26
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1

        Text {
            Layout.fillWidth: true
            text: row.entry.name
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: VLScreenColor.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        VLText {
            Layout.fillWidth: true
            text: row.entry.detail
            textStyle: VLScreenText.caption
            color: row.entry.changed ? VLScreenColor.warning : VLScreenColor.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Item {
        Layout.minimumWidth: 6
    }
    VLSecondaryButton {
        visible: !row.entry.changed
        text: "Block"
        onClicked: row.block(row.entry.key)
    }
    VLPrimaryButton {
        visible: !row.entry.changed
        text: "Allow"
        onClicked: row.allow(row.entry.key)
    }
    VLSecondaryButton {
        visible: row.entry.changed
        text: "Review"
        onClicked: row.review(row.entry.key)
    }
}
