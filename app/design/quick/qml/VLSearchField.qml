import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velmora.Design

// The search box of the list screens: magnifier, text field and, at the trailing end, a clear
// button while there is text or the shortcut caption while it is empty. `fieldFocus` follows
// the field's keyboard focus; setting it to true moves the focus into the field.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    property string prompt
    property alias text: field.text
    property var shortcutHint: undefined
    property bool fieldFocus: false
    readonly property bool showsClear: field.text.length > 0
    readonly property bool showsHint: !showsClear && shortcutHint !== undefined
                                      && shortcutHint !== null

    implicitWidth: 240
    implicitHeight: 36

    onFieldFocusChanged: if (fieldFocus && !field.activeFocus) field.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        radius: root.theme.radiusSm
        color: VLColor.bgRaised
        border.width: 1
        border.color: VLColor.borderSubtle

        VLFocusRing { shown: field.activeFocus; radius: parent.radius + 4 }
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10

        VLIconView {
            icon: "search"
            size: 15
            color: VLColor.textTertiary
            Layout.preferredWidth: 15
            Layout.preferredHeight: 15
        }
        T.TextField {
            id: field
            objectName: "searchInput"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            padding: 0
            placeholderText: root.prompt
            placeholderTextColor: VLColor.textDisabled
            font.family: "Inter"
            font.pixelSize: 13
            color: VLColor.textPrimary
            selectionColor: VLColor.actionPrimary
            selectedTextColor: VLColor.textOnAction
            verticalAlignment: TextInput.AlignVCenter
            implicitHeight: contentHeight
            implicitWidth: 80
            onActiveFocusChanged: root.fieldFocus = activeFocus

            // The placeholder of the templates is drawn by the style; this is ours.
            Text {
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: field.text.length === 0 && !field.preeditText
                text: field.placeholderText
                textFormat: Text.PlainText
                font: field.font
                color: field.placeholderTextColor
                elide: Text.ElideRight
            }
        }
        VLPlainButton {
            objectName: "searchClear"
            visible: root.showsClear
            iconName: "close"
            iconSize: 11
            iconColor: VLColor.textTertiary
            Accessible.name: "Clear search"
            onClicked: field.clear()
        }
        Rectangle {
            objectName: "searchHint"
            visible: root.showsHint
            implicitWidth: hint.implicitWidth + 12
            implicitHeight: hint.implicitHeight + 4
            color: "transparent"
            radius: 5
            border.width: 1
            border.color: VLColor.borderDefault

            VLText {
                id: hint
                anchors.centerIn: parent
                text: root.showsHint ? String(root.shortcutHint) : ""
                textStyle: VLTextStyle.monoLabel
                color: VLColor.textTertiary
            }
        }
    }
}
