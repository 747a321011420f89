import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora.Design
import Velmora.App

// The rule editor's sheet: open while `editor` is set. Every field writes the editor face,
// which rebuilds the rule, its message and summary; "Save rule" is enabled only for a valid
// rule and stays busy until the service has answered.
Popup {
    id: sheet

    readonly property QtObject theme: VLTheme.current
    property var editor: null
    readonly property bool glass: theme.isGlass

    parent: Overlay.overlay
    modal: true
    visible: editor !== null
    closePolicy: Popup.NoAutoClose
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(24, Math.round((parent.height - height) / 2)) : 0
    width: 560
    padding: 24
    Overlay.modal: Rectangle { color: VLColor.bgScrim }
    background: Rectangle {
        radius: sheet.theme.radiusMd
        color: VLScreenColor.background
        border.width: 1
        border.color: VLColor.borderDefault
    }

    component RowTitle: VLText {
        Layout.preferredWidth: 110
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 6
        textStyle: VLTheme.current.isGlass ? VLScreenText.caption : VLScreenText.monoCaps
        color: VLScreenColor.textSecondary
    }

    contentItem: Item {
        implicitHeight: form.implicitHeight
        Keys.onEscapePressed: if (sheet.editor) sheet.editor.cancel()
        Keys.onReturnPressed: if (sheet.editor && sheet.editor.canSave) sheet.editor.save()
        Keys.onEnterPressed: if (sheet.editor && sheet.editor.canSave) sheet.editor.save()

        ColumnLayout {
            id: form
            width: parent.width
            spacing: 16
            enabled: sheet.editor !== null

            VLText {
                objectName: "editorTitle"
                text: sheet.editor ? sheet.editor.title : ""
                textStyle: VLScreenText.title2
                color: VLScreenColor.textPrimary
            }

            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 16
                rowSpacing: 12

                RowTitle { text: "App" }
                RowLayout {
                    Layout.fillWidth: true
                    ComboBox {
                        objectName: "appMenu"
                        Layout.fillWidth: true
                        model: sheet.editor ? sheet.editor.appChoices : []
                        textRole: "name"
                        currentIndex: sheet.editor ? sheet.editor.appIndex : 0
                        onActivated: (index) => sheet.editor.pickApp(index)
                    }
                    VLSecondaryButton {
                        text: "Choose\u2026"
                        onClicked: appDialog.open()
                    }
                }

                RowTitle { text: "Direction" }
                VLSegmented {
                    controlHeight: 32
                    options: [{ value: "outbound", title: "Outbound" },
                              { value: "inbound", title: "Inbound" }, { value: "any", title: "Both" }]
                    selection: sheet.editor ? sheet.editor.direction : ""
                    onActivated: (value) => sheet.editor.direction = value
                }

                RowTitle { text: "Destination" }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    ComboBox {
                        objectName: "remoteKindMenu"
                        Layout.fillWidth: true
                        model: sheet.editor ? sheet.editor.remoteKinds : []
                        textRole: "title"
                        currentIndex: sheet.editor ? sheet.editor.remoteKindIndex : 0
                        onActivated: (index) => sheet.editor.remoteKindIndex = index
                    }
                    TextField {
                        objectName: "remoteText"
                        visible: sheet.editor !== null && sheet.editor.showsRemoteText
                        Layout.fillWidth: true
                        font.family: "JetBrains Mono"
                        font.pixelSize: 12
                        placeholderText: sheet.editor ? sheet.editor.remotePlaceholder : ""
                        text: sheet.editor ? sheet.editor.remoteText : ""
                        onTextEdited: sheet.editor.remoteText = text
                    }
                    VLText {
                        visible: sheet.editor !== null && sheet.editor.showsHostHint
                        Layout.fillWidth: true
                        text: sheet.editor ? sheet.editor.hostHint : ""
                        textStyle: VLScreenText.caption
                        color: VLScreenColor.textSecondary
                        wrapMode: Text.Wrap
                    }
                }

                RowTitle { text: sheet.editor ? sheet.editor.portRowTitle : "Port" }
                RowLayout {
                    spacing: 8
                    VLSegmented {
                        controlHeight: 32
                        options: [{ value: "any", title: "Any" }, { value: "single", title: "One" },
                                  { value: "range", title: "Range" }]
                        selection: sheet.editor ? sheet.editor.portKind : ""
                        onActivated: (value) => sheet.editor.portKind = value
                    }
                    TextField {
                        objectName: "portA"
                        visible: sheet.editor !== null && sheet.editor.portKind !== "any"
                        Layout.preferredWidth: 80
                        placeholderText: "443"
                        text: sheet.editor ? sheet.editor.portA : ""
                        onTextEdited: sheet.editor.portA = text
                    }
                    VLText {
                        visible: sheet.editor !== null && sheet.editor.portKind === "range"
                        text: "to"
                        textStyle: VLScreenText.caption
                        color: VLScreenColor.textSecondary
                    }
                    TextField {
                        objectName: "portB"
                        visible: sheet.editor !== null && sheet.editor.portKind === "range"
                        Layout.preferredWidth: 80
                        placeholderText: "8443"
                        text: sheet.editor ? sheet.editor.portB : ""
                        onTextEdited: sheet.editor.portB = text
                    }
                }

                RowTitle { text: "Protocol" }
                VLSegmented {
                    controlHeight: 32
                    options: [{ value: "any", title: "Any" }, { value: "tcp", title: "TCP" },
                              { value: "udp", title: "UDP" }]
                    selection: sheet.editor ? sheet.editor.proto : ""
                    onActivated: (value) => sheet.editor.proto = value
                }

                RowTitle { text: "Action" }
                VLSegmented {
                    objectName: "actionChoice"
                    controlHeight: 32
                    options: [{ value: "allow", title: "Allow" }, { value: "ask", title: "Ask" },
                              { value: "block", title: "Block" }]
                    selection: sheet.editor ? sheet.editor.action : ""
                    onActivated: (value) => sheet.editor.action = value
                }

                RowTitle { text: "Expires" }
                Item {
                    // The choices of a rule that still runs start with keeping its end, which
                    // is too long for the segments: they become a menu then.
                    readonly property var options: sheet.editor ? sheet.editor.expiryOptions : []
                    readonly property bool asMenu: options.length > 4
                    Layout.fillWidth: true
                    implicitHeight: asMenu ? expiryMenu.implicitHeight : expirySegments.implicitHeight
                    VLSegmented {
                        id: expirySegments
                        objectName: "expiryChoice"
                        visible: !parent.asMenu
                        controlHeight: 32
                        options: parent.asMenu ? [] : parent.options
                        selection: sheet.editor ? sheet.editor.expiry : ""
                        onActivated: (value) => sheet.editor.expiry = value
                    }
                    ComboBox {
                        id: expiryMenu
                        objectName: "expiryMenu"
                        visible: parent.asMenu
                        width: parent.width
                        model: parent.asMenu ? parent.options : []
                        textRole: "title"
                        valueRole: "value"
                        currentIndex: sheet.editor ? indexOfValue(sheet.editor.expiry) : 0
                        onActivated: (index) => sheet.editor.expiry = valueAt(index)
                    }
                }

                RowTitle {
                    text: "Networks"
                    visible: sheet.editor !== null && sheet.editor.showsNetworks
                }
                ColumnLayout {
                    visible: sheet.editor !== null && sheet.editor.showsNetworks
                    spacing: 4
                    Row {
                        spacing: 14
                        Repeater {
                            model: sheet.editor ? sheet.editor.profiles : []
                            CheckBox {
                                required property var modelData
                                text: modelData.name
                                checked: modelData.ticked
                                onToggled: sheet.editor.setProfileTicked(modelData.id, checked)
                            }
                        }
                    }
                    VLText {
                        text: sheet.editor ? sheet.editor.scopeLine : ""
                        textStyle: VLScreenText.caption
                        color: VLScreenColor.textSecondary
                    }
                }

                RowTitle { text: "Note" }
                TextField {
                    objectName: "noteField"
                    Layout.fillWidth: true
                    placeholderText: "Optional"
                    text: sheet.editor ? sheet.editor.note : ""
                    onTextEdited: sheet.editor.note = text
                }
            }

            VLText {
                objectName: "editorMessage"
                visible: sheet.editor !== null && sheet.editor.message !== ""
                Layout.fillWidth: true
                text: sheet.editor ? sheet.editor.message : ""
                textStyle: VLScreenText.caption
                color: VLScreenColor.danger
                wrapMode: Text.Wrap
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                VLText {
                    objectName: "editorSummary"
                    Layout.fillWidth: true
                    text: sheet.editor ? sheet.editor.summary : ""
                    textStyle: VLScreenText.caption
                    color: VLScreenColor.textSecondary
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                VLSecondaryButton {
                    text: "Cancel"
                    onClicked: sheet.editor.cancel()
                }
                VLPrimaryButton {
                    objectName: "saveRule"
                    text: sheet.editor ? sheet.editor.saveLabel : "Save rule"
                    enabled: sheet.editor !== null && sheet.editor.canSave
                    onClicked: sheet.editor.save()
                }
            }
        }
    }

    FileDialog {
        id: appDialog
        title: "Choose an app"
        fileMode: FileDialog.OpenFile
        currentFolder: "file:///usr/share/applications"
        nameFilters: ["Applications (*.desktop)", "Programs (*)"]
        onAccepted: if (sheet.editor) sheet.editor.chooseAppFile(selectedFile.toString())
    }
}
