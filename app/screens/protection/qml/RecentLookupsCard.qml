import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQml.Models
import Velmora.Design

// "Recent lookups": newest first, blocked ones only at first, filtered by name or app, with
// quick actions in each row's context menu.
ProtectionCard {
    id: card

    required property QtObject face

    RowLayout {
        Layout.fillWidth: true
        CardTitle { text: "Recent lookups" }
        Item { Layout.fillWidth: true }
        CheckBox {
            text: "Blocked only"
            checked: card.face.onlyBlocked
            font.family: "Inter"
            font.pixelSize: 12
            onToggled: {
                card.face.onlyBlocked = checked
                checked = Qt.binding(() => card.face.onlyBlocked)
            }
        }
    }
    VLSearchField {
        prompt: "Filter by name or app"
        text: card.face.query
        Layout.fillWidth: true
        onTextChanged: card.face.query = text
    }
    VLText {
        visible: card.face.lookups.count === 0
        text: card.face.lookupsEmptyText
        textStyle: VLScreenText.regular13
        color: VLScreenColor.textSecondary
        wrapMode: Text.WordWrap
        topPadding: 10
        bottomPadding: 10
        Layout.fillWidth: true
    }
    ListView {
        id: list
        objectName: "dnsLookupList"
        visible: count > 0
        interactive: false
        spacing: 0
        model: card.face.lookups
        Layout.fillWidth: true
        Layout.preferredHeight: contentHeight
        // Rows are made as the page scrolls them into view.
        cacheBuffer: 400
        delegate: Item {
            id: row
            required property string id
            required property string time
            required property string name
            required property string detail
            required property string status
            required property bool blocked

            width: list.width
            height: Math.max(40, rowLayout.implicitHeight + 8)

            RowLayout {
                id: rowLayout
                anchors.fill: parent
                spacing: 10

                VLText {
                    text: row.time
                    textStyle: VLScreenText.mono12
                    color: VLScreenColor.textSecondary
                    Layout.preferredWidth: 64
                }
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    VLText {
                        text: row.name
                        textStyle: VLScreenText.mono12
                        color: row.blocked ? VLScreenColor.danger : VLScreenColor.textPrimary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                    VLText {
                        text: row.detail
                        textStyle: VLScreenText.regular12
                        color: VLScreenColor.textSecondary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                }
                VLText {
                    text: row.status
                    textStyle: VLScreenText.regular12
                    color: row.blocked ? VLScreenColor.danger : VLScreenColor.secure
                    Layout.leftMargin: 6
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: VLScreenColor.divider
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                onClicked: {
                    menuItems.model = card.face.lookupMenu(row.id)
                    menu.lookupID = row.id
                    menu.popup()
                }
            }
        }
    }
    VLText {
        text: card.face.texts.lookupsNote
        textStyle: VLScreenText.regular12
        color: VLScreenColor.textSecondary
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }

    Menu {
        id: menu
        property string lookupID
    }
    Instantiator {
        id: menuItems
        model: []
        delegate: MenuItem {
            required property var modelData
            text: modelData.title
            onTriggered: card.face.runLookupAction(menu.lookupID, modelData.action)
        }
        onObjectAdded: (index, item) => menu.insertItem(index, item)
        onObjectRemoved: (index, item) => menu.removeItem(item)
    }
}
