import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design
import Velmora.Screens

// "Your lists": the entry field with its list choice, and the allow and block entries.
ProtectionCard {
    id: card

    required property QtObject face

    CardTitle { text: "Your lists" }
    RowLayout {
        spacing: 8
        Layout.fillWidth: true

        TextField {
            id: domainField
            objectName: "dnsDomainField"
            placeholderText: "example.com"
            text: card.face.newDomain
            font.family: "JetBrains Mono"
            font.pixelSize: 12
            Layout.fillWidth: true
            onTextEdited: card.face.newDomain = text
            onAccepted: card.face.addDomain()
        }
        VLSegmented {
            options: [ { value: "block", title: "Block" }, { value: "allow", title: "Allow" } ]
            selection: card.face.addTo
            controlHeight: 32
            onActivated: (value) => card.face.addTo = value
        }
        VLPrimaryButton {
            text: "Add"
            enabled: card.face.newDomain !== ""
            onClicked: card.face.addDomain()
        }
    }
    VLText {
        text: card.face.texts.listsNote
        textStyle: VLScreenText.regular12
        color: VLScreenColor.textSecondary
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    VLText {
        visible: card.face.listsEmpty
        text: card.face.texts.listsEmpty
        textStyle: VLScreenText.regular13
        color: VLScreenColor.textSecondary
        wrapMode: Text.WordWrap
        topPadding: 6
        bottomPadding: 6
        Layout.fillWidth: true
    }
    Repeater {
        model: card.face.ownLists
        delegate: RowLayout {
            id: entry
            required property string domain
            required property string kind
            required property string until
            required property string removeLabel
            spacing: 10
            Layout.fillWidth: true
            Layout.minimumHeight: 34

            RuleActionTag { action: entry.kind }
            ColumnLayout {
                spacing: 1
                Layout.fillWidth: true
                VLText {
                    text: entry.domain
                    textStyle: VLScreenText.mono12
                    color: VLScreenColor.textPrimary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                VLText {
                    visible: entry.until !== ""
                    text: entry.until
                    textStyle: VLScreenText.regular12
                    color: VLScreenColor.textSecondary
                }
            }
            VLPlainButton {
                iconName: "trash"
                iconSize: 13
                iconColor: VLScreenColor.textSecondary
                Accessible.name: entry.removeLabel
                onClicked: card.face.removeEntry(entry.domain, entry.kind)
            }
        }
    }
}
